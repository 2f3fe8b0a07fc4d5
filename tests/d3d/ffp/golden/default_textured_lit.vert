#version 300 es
precision highp float;
layout(location=0) in vec4 aPos;
layout(location=1) in vec3 aNrm;
layout(location=4) in vec4 aT0;
uniform mat4 uMVP;
uniform mat4 uWV;
uniform mat3 uNM;
uniform vec4 uMD, uMA, uMS, uME, uAmb;
uniform float uMP;
out vec4 vD;
out vec4 vS;
out vec4 vT0;
void main(){
 vec4 c0=vec4(1.0);
 vec4 c1=vec4(0.0);
 vec4 p=vec4(aPos.xyz,1.0);
 gl_Position=uMVP*p;
 vec3 ep=(uWV*p).xyz;
 vec3 en=uNM*aNrm;
 vec4 md=uMD, ma=uMA, ms=uMS, me=uME;
 vec3 la=vec3(0.0), ld=vec3(0.0), ls=vec3(0.0);
 vD=clamp(vec4(me.rgb+ma.rgb*uAmb.rgb+ma.rgb*la+md.rgb*ld,md.a),0.0,1.0);
 vS=vec4(0.0);
 { vec4 tc;
  tc=vec4(aT0.xy,1.0,0.0);
  vT0=vec4(tc.xy,0.0,1.0);
 }
}
