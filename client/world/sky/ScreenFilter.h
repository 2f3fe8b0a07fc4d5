#pragma once

// The environment set's colour filter over the screen. It keeps the set's blend factors and colour;
// this client never draws it and never switches it on. Game thread only.

#include <cstdint>

#include "Screen.h"
#include "d3dx9.h"

class CScreenFilter : public CScreen {
 public:
  CScreenFilter();
  ~CScreenFilter() override;

  // Stores 0 whatever it is given: the filter stays off.
  void SetEnable(int enable);
  void SetBlendType(uint8_t srcType, uint8_t destType);
  void SetColor(const D3DXCOLOR& color);

  int IsEnable() const { return m_bEnable; }
  uint8_t GetSrcType() const { return m_bySrcType; }
  uint8_t GetDestType() const { return m_byDestType; }
  const D3DXCOLOR& GetColor() const { return m_Color; }

 private:
  int m_bEnable = 0;
  uint8_t m_bySrcType = D3DBLEND_SRCALPHA;
  uint8_t m_byDestType = D3DBLEND_INVSRCALPHA;
  D3DXCOLOR m_Color = D3DXCOLOR(0.0f, 0.0f, 0.0f, 0.0f);
};
