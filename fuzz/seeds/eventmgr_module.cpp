// Script call sequences for eventmgr_module_fuzz (the language of seeds/grp_calls.h, one method and
// the collector's row): the game window's calls with positions, then missing, wrong and odd
// arguments, and the collector armed inside the method.
#include <cstring>

#include "FuzzSeeds.h"
#include "grp_calls.h"

namespace eventmgr_module_seeds {

namespace grp = nerim::fuzz::grp;

// Writes calls of Update.
class Calls {
 public:
  Calls& Update(uint8_t argc) {
    bytes_.push_back(0);
    bytes_.push_back(argc);
    return *this;
  }
  // The collector armed for the next call, to empty its lists and dicts after `after` containers.
  Calls& ArmCollector(int8_t after) {
    bytes_.push_back(1);
    bytes_.push_back(2);
    return Int(0).Int(after);
  }
  Calls& Float(float value) {
    bytes_.push_back(grp::kFloat);
    uint8_t raw[4];
    std::memcpy(raw, &value, 4);
    bytes_.insert(bytes_.end(), raw, raw + 4);
    return *this;
  }
  Calls& Int(int8_t value) {
    bytes_.push_back(grp::kInt8);
    bytes_.push_back(static_cast<uint8_t>(value));
    return *this;
  }
  Calls& Tag(grp::ETag tag) {
    bytes_.push_back(tag);
    return *this;
  }
  Calls& Text(const char* text, grp::ETag tag = grp::kBytes) {
    bytes_.push_back(tag);
    bytes_.push_back(static_cast<uint8_t>(std::strlen(text)));
    bytes_.insert(bytes_.end(), text, text + std::strlen(text));
    return *this;
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace eventmgr_module_seeds

NERIM_FUZZ_SEEDS(eventmgr_module_fuzz) {
  using eventmgr_module_seeds::Calls;
  namespace grp = nerim::fuzz::grp;
  // clang-format off
  seeds.Add("positions", Calls()
                             .Update(3).Float(25600).Float(25600).Float(0)
                             .Update(3).Int(100).Int(-100).Int(0)
                             .Update(3).Float(1e30f).Float(-1e30f).Float(0.5f)
                             .bytes());
  seeds.Add("bad arguments", Calls()
                                 .Update(0)
                                 .Update(2).Float(1).Float(2)
                                 .Update(3).Text("x").Float(2).Float(3)
                                 .Update(3).Float(1).Tag(grp::kNone).Float(3)
                                 .Update(3).Float(1).Float(2).Tag(grp::kTuple)
                                 .Update(3).Tag(grp::kHuge).Float(2).Float(3)
                                 .Update(4).Float(1).Float(2).Float(3).Text("more", grp::kUnicode)
                                 .Update(3).Tag(grp::kBool).Int(1).Float(0)
                                 .bytes());
  seeds.Add("collector inside the update", Calls()
                                               .ArmCollector(0)
                                               .Update(3).Float(1).Float(2).Float(3)
                                               .ArmCollector(1)
                                               .Update(3).Tag(grp::kTuple).Float(2).Float(3)
                                               .bytes());
  // clang-format on
}
