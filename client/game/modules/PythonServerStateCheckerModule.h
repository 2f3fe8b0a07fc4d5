#pragma once

// Module "ServerStateChecker": the server list's channel-state requests (CServerStateChecker). Every
// function answers None; "Create" without its handler raises the bad-argument error, "AddChannel"
// with a missing or mistyped argument adds nothing. Game thread only.
void initServerStateChecker();
