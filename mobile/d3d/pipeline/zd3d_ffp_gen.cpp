// GLSL ES 3.00 text for a fixed-function key: one vertex and one fragment shader whose text
// follows only from the key, so equal keys always give equal sources (and cache file names).
#include <cstdarg>
#include <cstdio>
#include <string>

#include "zd3d_ffp.h"

namespace zd3d {
namespace {

// A source being generated.
struct Src {
  std::string s;

  void add(const char* text) { s += text; }
  void add(const std::string& text) { s += text; }
  // vsnprintf returns the length the full text needs, not what it wrote, so the append is capped
  // at 511 characters. A single call must therefore stay below 512, or its tail is cut off. A
  // negative result adds nothing.
  __attribute__((format(printf, 2, 3))) void addf(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n > 0) s.append(buffer, static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1);
  }
};

// Bounds every loop over the stages, so a stageCount above 8 cannot index past stage[8].
int ActiveStages(const FFKey& k) { return k.stageCount > 8 ? 8 : k.stageCount; }

bool AnyStage(const FFKey& k, bool (*pred)(const FFStage&)) {
  for (int j = 0; j < ActiveStages(k); ++j) {
    if (pred(k.stage[j])) return true;
  }
  return false;
}

// Camera-space position is needed for lighting, computed or table fog, and generated coordinates.
bool NeedsEye(const FFKey& k) {
  // Even texGen 1, which reads only the normal, counts here: GenVS declares its constant fallback
  // normal only when the camera position is on, and a vertex format without normals would
  // otherwise leave en undeclared.
  return k.lighting || k.fogKind == 1 || k.fogKind == 3 ||
         AnyStage(k, [](const FFStage& st) { return st.usesTexture && st.texGen != 0; });
}

bool NeedsNormals(const FFKey& k) {
  return k.normal && (k.lighting || AnyStage(k, [](const FFStage& st) {
                        return st.usesTexture && (st.texGen == 1 || st.texGen == 3);
                      }));
}

// c0 and c1 are locals that GenVS declares at the top of main. When the vertices lack the colour
// they hold white and transparent black, so source 1 without a vertex diffuse lights as white.
const char* MaterialSource(uint8_t source, const char* material) {
  if (source == 1) return "c0";
  if (source == 2) return "c1";
  return material;
}

// The low four bits pick the register, 0x20 spreads its alpha over the colour and 0x10 takes the
// complement last. For 0x32 in stage 1, the colour form is (vec3(1.0)-vec3(t1.a)) and the alpha
// form (1.0-t1.a). Selector 2 needs usesTexture set, because GenFS declares the stage's t register
// only then.
std::string ArgExpr(uint8_t a, int stage, bool colour) {
  std::string reg;
  switch (a & 0x0F) {
    case 0: reg = "vD"; break;
    case 2: reg = "t" + std::to_string(stage); break;
    case 3: reg = "uTF"; break;
    case 4: reg = "vS"; break;
    case 5: reg = "tmp"; break;
    default: reg = "cur"; break;  // 1 (current) and the selectors without a register
  }
  std::string r;
  if (colour) {
    r = (a & 0x20) ? "vec3(" + reg + ".a)" : reg + ".rgb";
  } else {
    r = reg + ".a";
  }
  if (a & 0x10) r = (colour ? "(vec3(1.0)-" : "(1.0-") + r + ")";
  return r;
}

// The a1a argument is the first argument read as alpha, for the operations that mix it into a
// colour (18 to 21). Operands arrive as a name, a call or a parenthesised term, so they can be
// pasted into products, but the result may be a bare sum: the caller has to enclose it, as GenFS
// does with clamp().
std::string OpExpr(int op, const std::string& a0, const std::string& a1, const std::string& a2,
                   const std::string& a1a, int stage, bool colour) {
  const std::string one = colour ? "vec3(1.0)" : "1.0";
  const std::string half = colour ? "vec3(0.5)" : "0.5";
  const std::string t = "t" + std::to_string(stage);
  switch (op) {
    case 2:
    case 17: return a1;
    case 3: return a2;
    case 4: return a1 + "*" + a2;
    case 5: return "(" + a1 + "*" + a2 + ")*2.0";
    case 6: return "(" + a1 + "*" + a2 + ")*4.0";
    case 7: return a1 + "+" + a2;
    case 8: return a1 + "+" + a2 + "-" + half;
    case 9: return "(" + a1 + "+" + a2 + "-" + half + ")*2.0";
    case 10: return a1 + "-" + a2;
    // A negative difference is left as it is here; the clamp in GenFS brings it to 0.
    case 11: return a1 + "+" + a2 + "*(" + one + "-" + a1 + ")";
    // With both arguments 0.5 this gives 0.5+0.5*0.5 = 0.75, so two inputs within 0..1 never
    // exceed 1.
    case 12: return "mix(" + a2 + "," + a1 + ",vD.a)";
    // In GLSL mix(x,y,f) returns y at f=1, so the second argument goes first: a factor of 1
    // selects a1.
    case 13: return "mix(" + a2 + "," + a1 + "," + t + ".a)";
    case 14: return "mix(" + a2 + "," + a1 + ",uTF.a)";
    // Unlike the mix above, a1 is added whole and only a2 is scaled, which suits a first argument
    // already multiplied by its alpha.
    case 15: return a1 + "+" + a2 + "*(1.0-" + t + ".a)";
    case 16: return "mix(" + a2 + "," + a1 + ",cur.a)";
    case 18: return colour ? a1 + "+" + a1a + "*" + a2 : a1;
    case 19: return colour ? a1 + "*" + a2 + "+vec3(" + a1a + ")" : a1;
    case 20: return colour ? "(1.0-" + a1a + ")*" + a2 + "+" + a1 : a1;
    case 21: return colour ? "(vec3(1.0)-" + a1 + ")*" + a2 + "+vec3(" + a1a + ")" : a1;
    case 24:
      // Arguments of (0.5,0.5,1.0) each give 4*0.25 = 1.0. GenFS copies the red component of this
      // result into alpha.
      return colour ? "vec3(4.0*dot(" + a1 + "-vec3(0.5)," + a2 + "-vec3(0.5)))"
                    : "4.0*((" + a1 + "-0.5)*(" + a2 + "-0.5))";
    case 25: return a0 + "+" + a1 + "*" + a2;
    case 26: return "mix(" + a2 + "," + a1 + "," + a0 + ")";
    default: return colour ? "cur.rgb" : "cur.a";
  }
}

}  // namespace

// The outputs declared here must match the inputs of GenFS in name and type. Both derive them from
// the same tests (ActiveStages, usesTexture, fogKind), so a change to one condition has to be made
// in both functions.
std::string GenVS(const FFKey& k) {
  Src src;
  const int stages = ActiveStages(k);
  const bool rhw = k.rhw != 0;
  // Pre-transformed vertices get neither ep nor en. The light loop and fogKind 1 read them, so a
  // key with rhw set must use neither.
  const bool eye = !rhw && NeedsEye(k);
  const bool normals = !rhw && NeedsNormals(k);
  const int lights = k.lightCount > 8 ? 8 : k.lightCount;

  src.add("#version 300 es\nprecision highp float;\n");
  src.add("layout(location=0) in vec4 aPos;\n");
  if (k.normal) src.add("layout(location=1) in vec3 aNrm;\n");
  if (k.diffuse) src.add("layout(location=2) in vec4 aCol0;\n");
  if (k.specular) src.add("layout(location=3) in vec4 aCol1;\n");
  for (int n = 0; n < 8; ++n) {
    bool needed = false;
    for (int j = 0; j < stages; ++j) {
      const FFStage& st = k.stage[j];
      if (st.usesTexture && st.texGen == 0 && st.texIndex == n && k.texSize[n] != 0) needed = true;
    }
    // Looping over sets rather than stages declares a set once even if several stages share it.
    // Location 4 + n is the slot BuildFVFLayout gives to set n.
    if (needed) src.addf("layout(location=%d) in vec4 aT%d;\n", 4 + n, n);
  }

  if (rhw) {
    src.add("uniform vec4 uRhw;\n");
  } else {
    src.add("uniform mat4 uMVP;\n");
    if (eye) src.add("uniform mat4 uWV;\n");
    if (normals) src.add("uniform mat3 uNM;\n");
  }
  for (int j = 0; j < stages; ++j) {
    if (k.stage[j].usesTexture && k.stage[j].transformCount > 0) src.addf("uniform mat4 uTM%d;\n", j);
  }
  if (k.lighting) {
    src.add("uniform vec4 uMD, uMA, uMS, uME, uAmb;\nuniform float uMP;\n");
    // GLSL has no arrays of length zero, so without lights these uniforms must not be declared at
    // all.
    if (lights > 0) {
      src.addf("uniform vec4 uLD[%d], uLS[%d], uLA[%d], uLP[%d], uLR[%d], uLT[%d], uLC[%d];\n", lights, lights,
               lights, lights, lights, lights, lights);
    }
  }
  if (k.fogKind == 1) src.add("uniform vec4 uFog;\n");

  src.add("out vec4 vD;\nout vec4 vS;\n");
  for (int j = 0; j < stages; ++j) {
    if (k.stage[j].usesTexture) src.addf("out vec4 vT%d;\n", j);
  }
  if (k.fogKind != 0) src.add("out float vF;\n");

  src.add("void main(){\n");
  // Direct3D packs a colour as 0xAARRGGBB, which lies in memory as B, G, R, A; the swizzle
  // restores the order after the bytes are read as a vec4.
  src.add(k.diffuse ? " vec4 c0=aCol0.bgra;\n" : " vec4 c0=vec4(1.0);\n");
  src.add(k.specular ? " vec4 c1=aCol1.bgra;\n" : " vec4 c1=vec4(0.0);\n");

  if (rhw) {
    // The fourth component holds 1/w. Multiplying the position by w below cancels GL's perspective
    // division, while the varyings are still interpolated with perspective. A zero component falls
    // back to w = 1. Depth 0..1 is mapped to GL's -1..1, so 0.5 becomes 0.
    src.add(" float w=aPos.w!=0.0?1.0/aPos.w:1.0;\n");
    src.add(" gl_Position=vec4((aPos.x*uRhw.x+uRhw.y)*w,(aPos.y*uRhw.z+uRhw.w)*w,(aPos.z*2.0-1.0)*w,w);\n");
  } else {
    src.add(" vec4 p=vec4(aPos.xyz,1.0);\n gl_Position=uMVP*p;\n");
    if (eye) src.add(" vec3 ep=(uWV*p).xyz;\n");
    if (normals) {
      src.add(" vec3 en=uNM*aNrm;\n");
      if (k.normalizeNormals) src.add(" en=normalize(en);\n");
    } else if (eye) {
      src.add(" vec3 en=vec3(0.0,0.0,1.0);\n");
    }
  }

  if (k.lighting) {
    src.addf(" vec4 md=%s, ma=%s, ms=%s, me=%s;\n", MaterialSource(k.diffuseSource, "uMD"),
             MaterialSource(k.ambientSource, "uMA"), MaterialSource(k.specularSource, "uMS"),
             MaterialSource(k.emissiveSource, "uME"));
    src.add(" vec3 la=vec3(0.0), ld=vec3(0.0), ls=vec3(0.0);\n");
    if (lights > 0 && k.specularEnable) {
      // Towards the viewer: camera space looks down +z, so a viewer at infinity lies along -z.
      src.add(k.localViewer ? " vec3 V=-normalize(ep);\n" : " vec3 V=vec3(0.0,0.0,-1.0);\n");
    }
    for (int i = 0; i < lights; ++i) {
      const int type = k.lightType[i];
      // The braces give every light its own scope, so L, at and d can be declared again for the
      // next one.
      src.add(" {\n");
      if (type == 3) {
        src.addf("  vec3 L=-uLR[%d].xyz; float at=1.0;\n", i);
      } else {
        // The max() avoids a division by zero for a vertex lying exactly at the light.
        src.addf("  vec3 Lv=uLP[%d].xyz-ep; float d=length(Lv); vec3 L=Lv/max(d,1e-6);\n", i);
        // In uLT, xyz are the constant, linear and quadratic factors and w is the range. With (1,
        // 0.5, 0, 10) a distance of 2 gives 1/(1+1) = 0.5, and a distance of 11 gives 0.
        src.addf("  float at=d<=uLT[%d].w?1.0/max(uLT[%d].x+uLT[%d].y*d+uLT[%d].z*d*d,1e-6):0.0;\n", i, i, i, i);
        if (type == 2) {
          src.addf("  float rho=dot(-L,uLR[%d].xyz);\n", i);
          // Full light above the cosine uLC.x, none at or below uLC.y, and a ramp between them.
          // With x 0.9, y 0.7, w 5 and exponent z 1, a rho of 0.8 gives (0.8-0.7)*5 = 0.5.
          src.addf("  at*=rho>uLC[%d].x?1.0:(rho<=uLC[%d].y?0.0:pow(max((rho-uLC[%d].y)*uLC[%d].w,0.0),uLC[%d].z));\n",
                   i, i, i, i, i);
        }
      }
      src.add("  float nd=max(dot(en,L),0.0);\n");
      src.addf("  la+=at*uLA[%d].rgb;\n  ld+=at*nd*uLD[%d].rgb;\n", i, i);
      if (k.specularEnable) {
        // The nd test keeps highlights off surfaces turned away from the light.
        src.addf("  if(nd>0.0){ vec3 H=normalize(L+V); ls+=at*pow(max(dot(en,H),0.0),uMP)*uLS[%d].rgb; }\n", i);
      }
      src.add(" }\n");
    }
    src.add(" vD=clamp(vec4(me.rgb+ma.rgb*uAmb.rgb+ma.rgb*la+md.rgb*ld,md.a),0.0,1.0);\n");
    src.add(k.specularEnable ? " vS=clamp(vec4(ms.rgb*ls,ms.a),0.0,1.0);\n" : " vS=vec4(0.0);\n");
  } else {
    src.add(" vD=c0;\n vS=c1;\n");
  }

  for (int j = 0; j < stages; ++j) {
    const FFStage& st = k.stage[j];
    if (!st.usesTexture) continue;
    src.add(" { vec4 tc;\n");
    if (!rhw && st.texGen >= 1 && st.texGen <= 3) {
      static const char* const kGen[] = {"  tc=vec4(en,1.0);\n", "  tc=vec4(ep,1.0);\n",
                                         "  tc=vec4(reflect(normalize(ep),en),1.0);\n"};
      src.add(kGen[st.texGen - 1]);
    } else if (rhw && st.texGen != 0) {
      src.add("  tc=vec4(0.0,0.0,0.0,1.0);\n");
    } else {
      const int n = st.texIndex;
      // An index above 7 or an absent set has size 0 and takes the constant coordinates below,
      // since no aT input was declared for it.
      const int c = n <= 7 ? k.texSize[n] : 0;
      switch (c) {
        case 1: src.addf("  tc=vec4(aT%d.x,1.0,0.0,0.0);\n", n); break;
        // The 1 directly follows the supplied components, so the matrix column after them acts as
        // the translation: (0.25,0.5) becomes (0.25,0.5,1,0) and the third column of uTM shifts
        // it.
        case 2: src.addf("  tc=vec4(aT%d.xy,1.0,0.0);\n", n); break;
        case 3: src.addf("  tc=vec4(aT%d.xyz,1.0);\n", n); break;
        case 4: src.addf("  tc=aT%d;\n", n); break;
        default: src.add("  tc=vec4(0.0,0.0,0.0,1.0);\n"); break;
      }
    }
    if (st.transformCount > 0) {
      src.addf("  tc=uTM%d*tc;\n", j);
      // The last transformed component becomes the divisor: with transformCount 3 it is tc.z. It
      // travels in w, and GenFS divides by it per fragment; the other paths store 1 there, which
      // makes that division harmless.
      if (st.projected && st.transformCount <= 4) {
        static const char* const kComp[] = {"x", "y", "z", "w"};
        src.addf("  vT%d=vec4(tc.xy,0.0,tc.%s);\n", j, kComp[st.transformCount - 1]);
      } else {
        src.addf("  vT%d=vec4(tc.xy,0.0,1.0);\n", j);
      }
    } else {
      src.addf("  vT%d=vec4(tc.xy,0.0,1.0);\n", j);
    }
    src.add(" }\n");
  }

  if (k.fogKind == 1) {
    src.add(k.rangeFog ? " float fd=length(ep);\n" : " float fd=abs(ep.z);\n");
    if (k.fogMode == 1) {
      src.add(" vF=clamp(exp(-uFog.z*fd),0.0,1.0);\n");
    } else if (k.fogMode == 2) {
      src.add(" vF=clamp(exp(-(uFog.z*fd)*(uFog.z*fd)),0.0,1.0);\n");
    } else {
      // uFog.y is the end distance and uFog.w the reciprocal of the fog's length. With y 100 and w
      // 0.02, a distance of 75 gives 0.5; 1 means no fog.
      src.add(" vF=clamp((uFog.y-fd)*uFog.w,0.0,1.0);\n");
    }
  } else if (k.fogKind == 2) {
    src.add(k.specular ? " vF=c1.a;\n" : " vF=1.0;\n");
  } else if (k.fogKind == 3) {
    // For table fog vF carries a distance, not a factor: GenFS applies the curve per fragment.
    // Pre-transformed vertices have no camera position, so w takes its place.
    if (rhw) {
      src.add(" vF=w;\n");
    } else {
      src.add(k.rangeFog ? " vF=length(ep);\n" : " vF=abs(ep.z);\n");
    }
  }
  if (k.pointList) src.add(" gl_PointSize=1.0;\n");
  src.add("}\n");
  return src.s;
}

std::string GenFS(const FFKey& k) {
  Src src;
  const int stages = ActiveStages(k);

  // The default is mediump, so texture coordinates, fog distance and uFog are raised to highp one
  // by one; they would lose accuracy otherwise.
  src.add("#version 300 es\nprecision mediump float;\n");
  src.add("in vec4 vD;\nin vec4 vS;\n");
  for (int j = 0; j < stages; ++j) {
    const FFStage& st = k.stage[j];
    if (!st.usesTexture) continue;
    src.addf("in highp vec4 vT%d;\n", j);
    if (st.bound) src.addf("uniform sampler2D uS%d;\n", j);
  }
  if (k.fogKind != 0) {
    src.add("in highp float vF;\nuniform vec4 uFogColor;\n");
    if (k.fogKind == 3) src.add("uniform highp vec4 uFog;\n");
  }
  src.add("uniform vec4 uTF;\n");
  if (k.alphaFunc != 0) src.add("uniform float uAR;\n");
  if (AnyStage(k, [](const FFStage& st) { return st.border != 0; })) src.add("uniform vec4 uBorder[8];\n");
  src.add("out vec4 oC;\n");
  // With no active stage the shader outputs the diffuse colour unchanged.
  src.add("void main(){\n vec4 cur=vD;\n vec4 tmp=vec4(0.0);\n");

  for (int j = 0; j < stages; ++j) {
    const FFStage& st = k.stage[j];
    src.add(" {\n");
    if (st.usesTexture && st.bound) {
      src.addf("  highp vec2 uv=vT%d.xy/vT%d.w;\n", j, j);
      src.addf("  vec4 t%d=texture(uS%d,uv);\n", j, j);
      // Border addressing is done by hand because OpenGL ES 3.0 has no border clamp mode: a
      // coordinate outside 0..1 on a flagged axis replaces the sample. A border of 3 tests both
      // axes.
      if (st.border & 3) {
        std::string cond;
        if (st.border & 1) cond = "uv.x<0.0||uv.x>1.0";
        if (st.border & 2) cond += std::string(cond.empty() ? "" : "||") + "uv.y<0.0||uv.y>1.0";
        src.addf("  if(%s) t%d=uBorder[%d];\n", cond.c_str(), j, j);
      }
    } else if (st.usesTexture) {
      // An unbound texture reads as opaque white, so a modulate passes its other argument through.
      src.addf("  vec4 t%d=vec4(1.0);\n", j);
    }
    const std::string colour = OpExpr(st.colorOp, ArgExpr(st.colorArg0, j, true), ArgExpr(st.colorArg1, j, true),
                                      ArgExpr(st.colorArg2, j, true), ArgExpr(st.colorArg1, j, false), j, true);
    // Colour and alpha go into rc and ra first, because the alpha expression must still read the
    // cur and tmp from before this stage.
    src.addf("  vec3 rc=clamp(%s,0.0,1.0);\n", colour.c_str());
    if (st.colorOp == 24) {
      src.add("  float ra=rc.r;\n");
    } else if (st.alphaOp == 1) {
      src.add("  float ra=cur.a;\n");
    } else {
      const std::string a0 = ArgExpr(st.alphaArg0, j, false);
      const std::string a1 = ArgExpr(st.alphaArg1, j, false);
      const std::string alpha = OpExpr(st.alphaOp, a0, a1, ArgExpr(st.alphaArg2, j, false), a1, j, false);
      src.addf("  float ra=clamp(%s,0.0,1.0);\n", alpha.c_str());
    }
    src.add(st.resultTemp ? "  tmp=vec4(rc,ra);\n" : "  cur=vec4(rc,ra);\n");
    src.add(" }\n");
  }

  if (k.addSpecular) src.add(" cur.rgb=clamp(cur.rgb+vS.rgb,0.0,1.0);\n");
  if (k.fogKind == 3) {
    if (k.fogMode == 1) {
      src.add(" highp float f=clamp(exp(-uFog.z*vF),0.0,1.0);\n");
    } else if (k.fogMode == 2) {
      src.add(" highp float f=clamp(exp(-(uFog.z*vF)*(uFog.z*vF)),0.0,1.0);\n");
    } else {
      src.add(" highp float f=clamp((uFog.y-vF)*uFog.w,0.0,1.0);\n");
    }
    // Fog comes after the specular sum and changes only rgb, so the alpha test below sees the
    // alpha of the stages.
    src.add(" cur.rgb=mix(uFogColor.rgb,cur.rgb,f);\n");
  } else if (k.fogKind == 1 || k.fogKind == 2) {
    src.add(" cur.rgb=mix(uFogColor.rgb,cur.rgb,clamp(vF,0.0,1.0));\n");
  }
  if (k.alphaFunc == 1) {
    src.add(" discard;\n");
  } else if (k.alphaFunc >= 2 && k.alphaFunc <= 7) {
    static const char* const kOps[] = {"<", "==", "<=", ">", "!=", ">="};
    // Alpha is rounded to a whole number in 0..255, so uAR has to be in those units, and the
    // equality tests compare whole numbers. With alphaFunc 5 (">") and uAR 128, an alpha of 0.5
    // becomes 128 and is discarded.
    src.addf(" if(!(floor(cur.a*255.0+0.5)%suAR)) discard;\n", kOps[k.alphaFunc - 2]);
  }
  src.add(" oC=cur;\n}\n");
  return src.s;
}

}  // namespace zd3d
