#include "FontCharset.h"

namespace {

constexpr unsigned int kDefaultCharset = 1;

}  // namespace

unsigned int GetCharsetFromCodePage(unsigned int codePage) {
  switch (codePage) {
    case 874: return 222;   // Thai
    case 932: return 128;   // Shift-JIS
    case 936: return 134;   // GB2312
    case 949: return 129;   // Hangul
    case 950: return 136;   // Big5
    case 1250: return 238;  // Eastern Europe
    case 1251: return 204;  // Russian
    case 1253: return 161;  // Greek
    case 1254: return 162;  // Turkish
    case 1255: return 177;  // Hebrew
    case 1256: return 178;  // Arabic
    case 1257: return 186;  // Baltic
    case 1258: return 163;  // Vietnamese
    default: return kDefaultCharset;
  }
}
