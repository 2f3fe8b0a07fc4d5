// Script call sequences for skill_module_fuzz: every method of a record and of a missing one, grades
// and indexes out of range, icons at grades made into instances and deleted twice, forged handles,
// per-skill files through the path name, the dump, arguments of wrong types, and numbers whose
// conversion reloads the skill records in the middle of a call.
// And the registry reloaded or emptied by the cycle collector inside the answers.
#include <string>

#include "FuzzSeeds.h"
#include "skill_calls.h"

// Writes call sequences over the skill module with a CallWriter and adds their bytes as seeds. The
// first five are fixed chains that ask for texts, icons, requirements and files or pass bad
// arguments. The loops after them put a record-destroying number at the argument places of the
// listed methods, and the last group has the cycle collector do the destroying while an answer is
// built. Most calls use skills 1, 2, 3 and 122, which the target's registry already holds, so no
// sequence has to register them first.
NERIM_FUZZ_SEEDS(skill_module_fuzz) {
  using nerim::fuzz::skills::CallWriter;
  namespace grp = nerim::fuzz::grp;

  // clang-format off
  seeds.Add("texts", CallWriter()
                         .Call("skill.GetSkillName", 2).Int(1).Int(1)
                         .Call("skill.GetSkillName", 2).Int(1).Int(-7)
                         .Call("skill.GetSkillDescription", 1).Int(1)
                         .Call("skill.GetSkillConditionDescription", 2).Int(1).Int(0)
                         .Call("skill.GetSkillConditionDescription", 2).Int(1).Int(9)
                         .Call("skill.GetSkillAffectDescription", 3).Int(1).Int(0).Float(0.5f)
                         .Call("skill.GetSkillAffectDescription", 3).Int(2).Int(1).Float(1.0f)
                         .Call("skill.GetBuffNPCSkillAffectDescription", 4).Int(1).Int(0).Float(1.0f).Int(90)
                         .Call("skill.GetSkillCoolTime", 2).Int(1).Float(1e30f)
                         .Call("skill.GetSkillNeedSP", 2).Int(1).Float(-2.0f)
                         .Call("skill.GetDuration", 2).Int(2).Float(0.5f)
                         .Call("skill.GetGradeData", 2).Int(1).Int(3)
                         .Call("skill.GetNewAffectData", 3).Int(3).Int(0).Float(1.0f)
                         .Call("skill.GetNewAffectData", 3).Int(1).Int(0).Float(1.0f)
                         .bytes());
  // The getters come first because a handle tag can only name something an earlier call answered.
  // Handle(1) is deleted twice in a row, so the second call gets a handle that was already given
  // up, and 123456 is a bare number in the place of a handle. The grades -5 and 9 go in with skill
  // 1.
  seeds.Add("icons", CallWriter()
                         .Call("skill.GetIconImageNew", 2).Int(1).Int(-5)
                         .Call("skill.GetIconInstanceNew", 2).Int(1).Int(9)
                         .Call("skill.GetIconInstance", 1).Int(122)
                         .Call("skill.DeleteIconInstance", 1).Handle(1)
                         .Call("skill.DeleteIconInstance", 1).Handle(1)
                         .Call("skill.DeleteIconInstance", 1).Int(123456)
                         .Call("skill.DeleteIconInstance", 1).Handle(0)
                         .Call("skill.GetIconImage", 1).Int(122)
                         .bytes());
  // Skill 3 is asked for its requirement in several ways, so these calls meet the same record;
  // only IsLevelUpSkill turns to skill 2.
  seeds.Add("requirements", CallWriter()
                                .Call("skill.IsSkillRequirement", 1).Int(3)
                                .Call("skill.GetSkillRequirementData", 1).Int(3)
                                .Call("skill.CheckRequirementSueccess", 1).Int(3)
                                .Call("skill.CanLevelUpSkill", 2).Int(3).Int(1)
                                .Call("skill.GetNeedCharacterLevel", 1).Int(3)
                                .Call("skill.GetSkillRequireStatData", 2).Int(3).Int(0)
                                .Call("skill.IsLevelUpSkill", 1).Int(2)
                                .bytes());
  // SetPathName has to stand before the RegisterSkill calls for its folder to be set when they
  // run. Numbers 50 and 51 are not among the target's own skills, so the icon name of 50 depends
  // on the registration just above it. ClearSkillData is last, since the calls before it need the
  // records.
  seeds.Add("files", CallWriter()
                         .Call("skill.SetPathName", 1).Bytes("skill/")
                         .Call("skill.RegisterSkill", 2).Int(50).Bytes("kalkan.txt")
                         .Call("skill.RegisterSkill", 2).Int(51).Bytes("../none.txt")
                         .Call("skill.GetIconName", 1).Int(50)
                         .Call("skill.TEST", 0)
                         .Call("skill.LoadSkillData", 0)
                         .Call("skill.ClearSkillData", 0)
                         .bytes());
  // GetSkillName appears once with a single huge number and once with None as its second argument.
  // GetSkillCoolTime gets a tuple where the texts seed passes a float, DeleteIconInstance gets
  // text for a handle, and GetSkillType gets no argument.
  seeds.Add("bad arguments", CallWriter()
                                 .Call("skill.GetSkillName", 1).Tag(grp::kHuge)
                                 .Call("skill.GetSkillName", 2).Int(1).Tag(grp::kNone)
                                 .Call("skill.GetSkillCoolTime", 2).Int(1).Tag(grp::kTuple)
                                 .Call("skill.DeleteIconInstance", 1).Bytes("x", grp::kUnicode)
                                 .Call("skill.RegisterSkill", 2).Meddled({0, 1, 0, 5}).Bytes("x")
                                 .Call("skill.GetSkillType", 0)
                                 .bytes());
  // clang-format on

  // Every method that reads a number, with one whose conversion reloads the records (or empties the
  // registry) at each of its places, the earlier arguments 1: a seed a method.
  struct Killed {
    // Has to be spelled as in kSkillCalls, the table the CallWriter is built over.
    const char* call;
    // Also bounds the loop over the killer's places, so a count too low would leave the last
    // arguments untried.
    uint8_t argc;
  };
  // The counts add up to 38 places over 19 methods, which makes 76 calls with the two destroyers.
  // A method that reads a number and is added to the module needs a row here to be covered by this
  // loop.
  const Killed kKilled[] = {
      {"skill.RegisterSkill", 2},
      {"skill.GetSkillName", 2},
      {"skill.GetSkillDescription", 1},
      {"skill.GetSkillConditionDescription", 2},
      {"skill.GetBuffNPCSkillAffectDescription", 4},
      {"skill.GetSkillAffectDescription", 3},
      {"skill.GetSkillCoolTime", 2},
      {"skill.GetSkillNeedSP", 2},
      {"skill.GetSkillContinuationSP", 2},
      {"skill.GetDuration", 2},
      {"skill.GetSkillRequireStatData", 2},
      {"skill.CanLevelUpSkill", 2},
      {"skill.IsSkillRequirement", 1},
      {"skill.GetIconName", 1},
      {"skill.GetIconImageNew", 2},
      {"skill.GetIconInstance", 1},
      {"skill.GetIconInstanceNew", 2},
      {"skill.GetGradeData", 2},
      {"skill.GetNewAffectData", 3},
  };
  for (const Killed& row : kKilled) {
    // A fresh writer for each row keeps the calls of one method apart from the others, so the name
    // of a failing seed tells which method it was.
    CallWriter killed;
    // The values 0 and 1 pick the reload and the emptying from kSkillDestroyers. GetSkillName,
    // with two arguments, gets four calls: the reload at place 0 and at place 1, then the emptying
    // at both. After an emptying no call here fills the registry again, so the reloads are written
    // first, while there are still records to replace.
    for (uint8_t destroyer = 0; destroyer < 2; ++destroyer)
      for (int at = 0; at < row.argc; ++at) killed.KillerCall(row.call, -1, at, row.argc, destroyer);
    seeds.Add(std::string("destroyed while read: ") + row.call, killed.bytes());
  }
  // The registry reloaded or emptied by a finalizer while the answers are made.
  const auto none = [](auto&) {};
  // These are the two entries of kSkillDestroyers, and a change of name there has to be made here
  // too. The setup lambda writes nothing, because the records to be destroyed are in the registry
  // from the start.
  for (const char* destroyer : {"skillfuzz.Reload", "skillfuzz.Destroy"}) {
    // The destroyer is part of the seed name, which keeps the groups of the two passes apart.
    seeds.AddEach(std::string("collector in a name, ") + destroyer,
                  grp::Collected<CallWriter>(4, destroyer, none,
                                             [](auto& w) { w.Call("skill.GetSkillName", 2).Int(1).Int(1); }));
    // The same call as in the texts seed, where it runs without a collector, so the two inputs can
    // be compared when one fails.
    seeds.AddEach(std::string("collector in a description, ") + destroyer,
                  grp::Collected<CallWriter>(4, destroyer, none, [](auto& w) {
                    w.Call("skill.GetSkillAffectDescription", 3).Int(1).Int(0).Float(0.5f);
                  }));
    // Skill 3 is used here, while the other three groups ask for skill 1.
    seeds.AddEach(std::string("collector in the new affects, ") + destroyer,
                  grp::Collected<CallWriter>(4, destroyer, none, [](auto& w) {
                    w.Call("skill.GetNewAffectData", 3).Int(3).Int(0).Float(1.0f);
                  }));
    seeds.AddEach(std::string("collector in the grade data, ") + destroyer,
                  grp::Collected<CallWriter>(4, destroyer, none,
                                             [](auto& w) { w.Call("skill.GetGradeData", 2).Int(1).Int(3); }));
  }
}
