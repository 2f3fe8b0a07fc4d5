/*
 * Plain setters store blend factors and colour unchecked, while the enable setter ignores its
 * argument and writes zero.
 */
#include "ScreenFilter.h"

CScreenFilter::CScreenFilter() = default;

CScreenFilter::~CScreenFilter() = default;

void CScreenFilter::SetEnable(int) {
  m_bEnable = 0;
}

void CScreenFilter::SetBlendType(uint8_t srcType, uint8_t destType) {
  m_bySrcType = srcType;
  m_byDestType = destType;
}

void CScreenFilter::SetColor(const D3DXCOLOR& color) {
  m_Color = color;
}
