/*
 * Fills one particle element from an effect script and recycles such elements through a
 * mutex-guarded pool. Loading takes the emitter keys first and the particle keys second from the
 * same text reader, and an emitter failure ends it before any particle key is read. Optional keys
 * fall back to a default, while a missing required key logs a numbered rejection and makes the
 * load return false. Values go straight into the two property members and nothing is rolled back,
 * so after a failure those read so far stay filled.
 */
#include "ParticleSystemData.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "Utils.h"

namespace {

const char kParticleSystemSource[] = "client/EffectLib/ParticleSystemData";

CDynamicPool<CParticleSystemData> g_particleSystemDataPool;
// Guards the pool above. Each function here that touches the pool holds it during the call, and a
// new one must do the same.
std::mutex g_particleSystemDataPoolMutex;

// Returns false so that a reader can log and leave in one statement. The number tells which key
// failed: 45 logs "client/EffectLib/ParticleSystemData:45" and stands for a missing
// maxemissioncount.
bool RejectParticleSystem(int check) {
  EffectReaderReject(kParticleSystemSource, check);
  return false;
}

// An optional table that the script leaves out (or writes with an odd count) holds one zero key.
void ReadOptionalTable(CTextFileLoader& loader, const char* key, TTimeEventTableFloat* table) {
  // A failed read leaves the table untouched, so assign has to replace whatever it held. A one-key
  // table gives its value at any time, here 0 throughout. A list containing a number that is not
  // finite ends up here too.
  if (!GetTokenTimeEventFloat(loader, key, table)) table->assign(1, TTimeEventTypeFloat{0.0f, 0.0f});
}

// A table given by one constant key or by a list of keys; none at all when both are missing.
void ReadConstantOrTable(CTextFileLoader& loader, const char* constantKey, const char* tableKey,
                         TTimeEventTableFloat* table) {
  float value = 0.0f;
  // The constant wins when the script has both keys; the table key is then not looked up at all.
  if (GetTokenFiniteFloat(loader, constantKey, &value)) {
    // This appends, whereas the table read replaces, so the caller must pass an empty table for
    // the constant to be its only key. A gravity of 9.8 becomes the single key (0, 9.8), which
    // blends to 9.8 at any time.
    table->push_back(TTimeEventTypeFloat{0.0f, value});
  } else if (!GetTokenTimeEventFloat(loader, tableKey, table)) {
    table->clear();
  }
}

}  // namespace

CParticleSystemData* CParticleSystemData::New() {
  std::lock_guard<std::mutex> lock(g_particleSystemDataPoolMutex);
  return g_particleSystemDataPool.Alloc();
}

void CParticleSystemData::Delete(CParticleSystemData* data) {
  if (!data) return;
  // Clearing comes before the lock is taken, so the pool is held only for the Free itself. The
  // element must not be touched after Free, since another thread may be handed it by New.
  data->Clear();
  std::lock_guard<std::mutex> lock(g_particleSystemDataPoolMutex);
  g_particleSystemDataPool.Free(data);
}

void CParticleSystemData::DestroySystem() {
  std::lock_guard<std::mutex> lock(g_particleSystemDataPoolMutex);
  g_particleSystemDataPool.Destroy();
}

void CParticleSystemData::OnClear() {
  m_EmitterProperty.Clear();
  m_ParticleProperty.Clear();
}

// Reads the emitter keys from the reader's current group. The emission limit, the shape and the
// last four tables are required; the rest have defaults.
bool CParticleSystemData::LoadEmitter(CTextFileLoader& loader) {
  CEmitterProperty& e = m_EmitterProperty;
  if (!loader.GetTokenDoubleWord("maxemissioncount", &e.m_dwMaxEmissionCount))
    return RejectParticleSystem(45);
  // A value that is not finite counts as missing, so "inf" also gives 0.05 and never reaches the
  // cycle length.
  if (!GetTokenFiniteFloat(loader, "cyclelength", &e.m_fCycleLength)) e.m_fCycleLength = 0.05f;
  BOOL flag = FALSE;
  e.m_bCycleLoopFlag = loader.GetTokenBoolean("cycleloopenable", &flag) ? flag : 0;
  if (!loader.GetTokenInteger("loopcount", &e.m_iLoopCount)) e.m_iLoopCount = 0;
  if (!loader.GetTokenByte("emittershape", &e.m_byEmitterShape)) return RejectParticleSystem(65);
  if (!loader.GetTokenByte("emitteradvancedtype", &e.m_byEmitterAdvancedType)) e.m_byEmitterAdvancedType = 0;
  flag = FALSE;
  e.m_bEmitFromEdgeFlag = loader.GetTokenBoolean("emitteremitfromedgeflag", &flag) ? flag : 0;
  if (!GetTokenFiniteVector3(loader, "emittingsize", &e.m_v3EmittingSize))
    e.m_v3EmittingSize = D3DXVECTOR3(0, 0, 0);
  if (!GetTokenFiniteFloat(loader, "emittingradius", &e.m_fEmittingRadius)) e.m_fEmittingRadius = 0.0f;
  if (!GetTokenFiniteVector3(loader, "emittingdirection", &e.m_v3EmittingDirection))
    e.m_v3EmittingDirection = D3DXVECTOR3(0, 0, 0);

  // These six tables may be absent without failing the load, but the table reader still logs its
  // own rejection line for each one it cannot read. Such a line alone does not mean that the
  // element was refused.
  ReadOptionalTable(loader, "timeeventemittingsize", &e.m_TimeEventEmittingSize);
  ReadOptionalTable(loader, "timeeventemittingangularvelocity", &e.m_TimeEventEmittingAngularVelocity);
  ReadOptionalTable(loader, "timeeventemittingdirectionx", &e.m_TimeEventEmittingDirectionX);
  ReadOptionalTable(loader, "timeeventemittingdirectiony", &e.m_TimeEventEmittingDirectionY);
  ReadOptionalTable(loader, "timeeventemittingdirectionz", &e.m_TimeEventEmittingDirectionZ);
  ReadOptionalTable(loader, "timeeventemittingvelocity", &e.m_TimeEventEmittingVelocity);
  // From here on an unreadable table refuses the element, and two lines are logged: one from the
  // table reader and one with the number given here. A key present with no values passes as an
  // empty table, which blends to 0.
  if (!GetTokenTimeEventFloat(loader, "timeeventemissioncountpersecond",
                              &e.m_TimeEventEmissionCountPerSecond))
    return RejectParticleSystem(145);
  if (!GetTokenTimeEventFloat(loader, "timeeventlifetime", &e.m_TimeEventLifeTime))
    return RejectParticleSystem(151);
  if (!GetTokenTimeEventFloat(loader, "timeeventsizex", &e.m_TimeEventSizeX))
    return RejectParticleSystem(157);
  if (!GetTokenTimeEventFloat(loader, "timeeventsizey", &e.m_TimeEventSizeY))
    return RejectParticleSystem(163);
  return true;
}

// Reads the particle keys from the reader's current group, in an order that decides which
// rejection is logged when several required keys are missing.
bool CParticleSystemData::LoadParticle(CTextFileLoader& loader) {
  CParticleProperty& p = m_ParticleProperty;
  // The two defaults together give additive blending: the source colour is weighted by its alpha
  // and added to the full destination.
  if (!loader.GetTokenByte("srcblendtype", &p.m_bySrcBlendType)) p.m_bySrcBlendType = D3DBLEND_SRCALPHA;
  if (!loader.GetTokenByte("destblendtype", &p.m_byDestBlendType)) p.m_byDestBlendType = D3DBLEND_ONE;
  if (!loader.GetTokenByte("coloroperationtype", &p.m_byColorOperationType))
    p.m_byColorOperationType = D3DTOP_MODULATE;
  if (!loader.GetTokenByte("billboardtype", &p.m_byBillboardType)) return RejectParticleSystem(187);
  if (!loader.GetTokenByte("rotationtype", &p.m_byRotationType)) return RejectParticleSystem(194);
  if (!GetTokenFiniteFloat(loader, "rotationspeed", &p.m_fRotationSpeed)) return RejectParticleSystem(200);
  if (!loader.GetTokenWord("rotationrandomstartingbegin", &p.m_wRotationRandomStartingBegin))
    return RejectParticleSystem(206);
  if (!loader.GetTokenWord("rotationrandomstartingend", &p.m_wRotationRandomStartingEnd))
    return RejectParticleSystem(212);
  BOOL flag = FALSE;
  // Attaching is optional and falls back to 0, unlike the stretch and random start frame flags
  // below, whose absence rejects the element. The shared local is therefore never stored from an
  // earlier key.
  p.m_bAttachFlag = loader.GetTokenBoolean("attachenable", &flag) ? flag : 0;
  if (!loader.GetTokenBoolean("stretchenable", &flag)) return RejectParticleSystem(223);
  p.m_bStretchFlag = flag;
  if (!loader.GetTokenByte("texanitype", &p.m_byTexAniType)) return RejectParticleSystem(230);
  if (!GetTokenFiniteFloat(loader, "texanidelay", &p.m_fTexAniDelay)) return RejectParticleSystem(236);
  if (!loader.GetTokenBoolean("texanirandomstartframeenable", &flag)) return RejectParticleSystem(242);
  p.m_bTexAniRandomStartFrameFlag = flag;

  ReadConstantOrTable(loader, "gravity", "timeeventgravity", &p.m_TimeEventGravity);
  ReadConstantOrTable(loader, "airresistance", "timeeventairresistance", &p.m_TimeEventAirResistance);
  if (!GetTokenTimeEventFloat(loader, "timeeventscalex", &p.m_TimeEventScaleX))
    return RejectParticleSystem(276);
  if (!GetTokenTimeEventFloat(loader, "timeeventscaley", &p.m_TimeEventScaleY))
    return RejectParticleSystem(282);

  // The channels are read into locals, so the colour table is rebuilt only once all four have been
  // read.
  TTimeEventTableFloat red, green, blue, alpha;
  if (!GetTokenTimeEventFloat(loader, "timeeventcolorred", &red)) return RejectParticleSystem(293);
  if (!GetTokenTimeEventFloat(loader, "timeeventcolorgreen", &green)) return RejectParticleSystem(299);
  if (!GetTokenTimeEventFloat(loader, "timeeventcolorblue", &blue)) return RejectParticleSystem(305);
  if (!GetTokenTimeEventFloat(loader, "timeeventalpha", &alpha)) return RejectParticleSystem(311);
  // One colour key at every time any channel has a key, each channel blended from its own table.
  // (A time that is not a number has no place in that order and gives no key.)
  std::vector<float> times;
  for (const TTimeEventTableFloat* channel : {&red, &green, &blue, &alpha})
    for (const TTimeEventTypeFloat& key : *channel)
      if (key.m_fTime == key.m_fTime) times.push_back(key.m_fTime);
  // Sorting must come first, because unique drops only neighbouring duplicates. With red keyed (0,
  // 0) and (1, 1) and alpha keyed at 0, 0.5 and 1, the times become 0, 0.5 and 1, and the middle
  // key takes red 0.5 from the blend.
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());
  p.m_TimeEventColor.clear();
  for (float t : times)
    p.m_TimeEventColor.push_back(
        TTimeEventTypeColor{t, D3DXCOLOR(GetTimeEventBlendValue(t, red), GetTimeEventBlendValue(t, green),
                                         GetTimeEventBlendValue(t, blue), GetTimeEventBlendValue(t, alpha))});

  if (!GetTokenTimeEventFloat(loader, "timeeventrotation", &p.m_TimeEventRotation))
    return RejectParticleSystem(349);

  // Points at the reader's own token list, so it is used only while the reader is in place. An
  // empty list inserts no texture and still loads.
  const CTokenVector* textures = nullptr;
  if (!loader.GetTokenVector("texturefiles", &textures)) return RejectParticleSystem(358);
  std::string directory;
  // A name that is not global is relative to the script's own directory. The two strings are
  // joined without adding a separator, so the directory has to bring its own.
  GetOnlyPathName(loader.GetFileName(), directory);
  for (const std::string& name : *textures) {
    if (IsGlobalFileName(name.c_str()))
      p.InsertTexture(name.c_str());
    else
      p.InsertTexture((directory + name).c_str());
  }
  return true;
}

bool CParticleSystemData::OnLoadScript(CTextFileLoader& loader) {
  // The emitter keys from the group's "emitterproperty" child, the particle keys from its
  // "particleproperty" child; a group without such a child holds the keys itself.
  const bool inEmitter = loader.SelectChildNode("emitterproperty");
  const bool emitterRead = LoadEmitter(loader);
  // The cursor goes back before the result is tested, so a failed emitter also leaves the reader
  // at the group it came with. Without this step the particle child would be looked up inside the
  // emitter child.
  if (inEmitter) loader.SelectParentNode();
  if (!emitterRead) return false;

  const bool inParticle = loader.SelectChildNode("particleproperty");
  const bool particleRead = LoadParticle(loader);
  if (inParticle) loader.SelectParentNode();
  return particleRead;
}

size_t CParticleSystemData::GetPoolSlotCount() {
  std::lock_guard<std::mutex> lock(g_particleSystemDataPoolMutex);
  return g_particleSystemDataPool.GetSlotCount();
}
