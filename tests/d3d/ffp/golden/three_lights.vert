#version 300 es
precision highp float;
layout(location=0) in vec4 aPos;
layout(location=1) in vec3 aNrm;
layout(location=2) in vec4 aCol0;
layout(location=3) in vec4 aCol1;
uniform mat4 uMVP;
uniform mat4 uWV;
uniform mat3 uNM;
uniform vec4 uMD, uMA, uMS, uME, uAmb;
uniform float uMP;
uniform vec4 uLD[3], uLS[3], uLA[3], uLP[3], uLR[3], uLT[3], uLC[3];
uniform vec4 uFog;
out vec4 vD;
out vec4 vS;
out float vF;
void main(){
 vec4 c0=aCol0.bgra;
 vec4 c1=aCol1.bgra;
 vec4 p=vec4(aPos.xyz,1.0);
 gl_Position=uMVP*p;
 vec3 ep=(uWV*p).xyz;
 vec3 en=uNM*aNrm;
 en=normalize(en);
 vec4 md=c0, ma=uMA, ms=c1, me=uME;
 vec3 la=vec3(0.0), ld=vec3(0.0), ls=vec3(0.0);
 vec3 V=-normalize(ep);
 {
  vec3 Lv=uLP[0].xyz-ep; float d=length(Lv); vec3 L=Lv/max(d,1e-6);
  float at=d<=uLT[0].w?1.0/max(uLT[0].x+uLT[0].y*d+uLT[0].z*d*d,1e-6):0.0;
  float nd=max(dot(en,L),0.0);
  la+=at*uLA[0].rgb;
  ld+=at*nd*uLD[0].rgb;
  if(nd>0.0){ vec3 H=normalize(L+V); ls+=at*pow(max(dot(en,H),0.0),uMP)*uLS[0].rgb; }
 }
 {
  vec3 Lv=uLP[1].xyz-ep; float d=length(Lv); vec3 L=Lv/max(d,1e-6);
  float at=d<=uLT[1].w?1.0/max(uLT[1].x+uLT[1].y*d+uLT[1].z*d*d,1e-6):0.0;
  float rho=dot(-L,uLR[1].xyz);
  at*=rho>uLC[1].x?1.0:(rho<=uLC[1].y?0.0:pow(max((rho-uLC[1].y)*uLC[1].w,0.0),uLC[1].z));
  float nd=max(dot(en,L),0.0);
  la+=at*uLA[1].rgb;
  ld+=at*nd*uLD[1].rgb;
  if(nd>0.0){ vec3 H=normalize(L+V); ls+=at*pow(max(dot(en,H),0.0),uMP)*uLS[1].rgb; }
 }
 {
  vec3 L=-uLR[2].xyz; float at=1.0;
  float nd=max(dot(en,L),0.0);
  la+=at*uLA[2].rgb;
  ld+=at*nd*uLD[2].rgb;
  if(nd>0.0){ vec3 H=normalize(L+V); ls+=at*pow(max(dot(en,H),0.0),uMP)*uLS[2].rgb; }
 }
 vD=clamp(vec4(me.rgb+ma.rgb*uAmb.rgb+ma.rgb*la+md.rgb*ld,md.a),0.0,1.0);
 vS=clamp(vec4(ms.rgb*ls,ms.a),0.0,1.0);
 float fd=length(ep);
 vF=clamp(exp(-(uFog.z*fd)*(uFog.z*fd)),0.0,1.0);
}
