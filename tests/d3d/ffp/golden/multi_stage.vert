#version 300 es
precision highp float;
layout(location=0) in vec4 aPos;
layout(location=1) in vec3 aNrm;
layout(location=4) in vec4 aT0;
layout(location=5) in vec4 aT1;
uniform mat4 uMVP;
uniform mat4 uWV;
uniform mat3 uNM;
uniform mat4 uTM0;
uniform mat4 uTM1;
out vec4 vD;
out vec4 vS;
out vec4 vT0;
out vec4 vT1;
out vec4 vT3;
out float vF;
void main(){
 vec4 c0=vec4(1.0);
 vec4 c1=vec4(0.0);
 vec4 p=vec4(aPos.xyz,1.0);
 gl_Position=uMVP*p;
 vec3 ep=(uWV*p).xyz;
 vec3 en=uNM*aNrm;
 vD=c0;
 vS=c1;
 { vec4 tc;
  tc=vec4(reflect(normalize(ep),en),1.0);
  tc=uTM0*tc;
  vT0=vec4(tc.xy,0.0,tc.z);
 }
 { vec4 tc;
  tc=vec4(aT1.xyz,1.0);
  tc=uTM1*tc;
  vT1=vec4(tc.xy,0.0,1.0);
 }
 { vec4 tc;
  tc=vec4(aT0.xy,1.0,0.0);
  vT3=vec4(tc.xy,0.0,1.0);
 }
 vF=abs(ep.z);
 gl_PointSize=1.0;
}
