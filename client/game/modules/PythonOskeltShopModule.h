#pragma once

// Module "haskshop": the shop add-on's requests to the server, the boards that take its results,
// the search, price and notification histories, the shop grid's space checks, item hashes, and the
// shop entities' screen positions and distances (CPythonOskeltShop). A missing or wrong argument
// raises the bad-argument TypeError before anything is sent or changed (the two entity questions
// answer None instead). Game thread only.
void inithaskshop();
