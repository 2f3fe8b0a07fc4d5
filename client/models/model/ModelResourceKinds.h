#pragma once

// Hands the model layer to the resource manager: the factories of ".gr2" files (CGraphicThing) and
// ".mdatr" files (CAttributeData), the pool teardowns of model and thing instances, and the
// model-file functions of its file cache (the runtime's
// reader, CGraphicThing::LoadNew and the file release). Call it at start-up before CPythonResource
// is made (the factory table is filled when it is constructed).
void RegisterModelResourceKinds();
