/*
 * Deletes the whole subtree through the children's own destructors; null children end the
 * recursion.
 */
#include "TerrainQuadtree.h"

CTerrainQuadtreeNode::~CTerrainQuadtreeNode() {
  delete NW_Node;
  delete NE_Node;
  delete SW_Node;
  delete SE_Node;
}
