#pragma once

// Module "renderTarget": the scripts' hold on the character previews. Each function finds the
// render target of its index in CRenderTargetManager; an index without one does nothing (None, or
// 0 for the numbers). A missing or mistyped argument raises TypeError. Game thread only.
void initRenderTarget();
