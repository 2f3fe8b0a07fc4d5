#version 300 es
precision highp float;
layout(location=0) in vec4 aPos;
layout(location=2) in vec4 aCol0;
layout(location=3) in vec4 aCol1;
layout(location=4) in vec4 aT0;
uniform vec4 uRhw;
out vec4 vD;
out vec4 vS;
out vec4 vT0;
out float vF;
void main(){
 vec4 c0=aCol0.bgra;
 vec4 c1=aCol1.bgra;
 float w=aPos.w!=0.0?1.0/aPos.w:1.0;
 gl_Position=vec4((aPos.x*uRhw.x+uRhw.y)*w,(aPos.y*uRhw.z+uRhw.w)*w,(aPos.z*2.0-1.0)*w,w);
 vD=c0;
 vS=c1;
 { vec4 tc;
  tc=vec4(aT0.xy,1.0,0.0);
  vT0=vec4(tc.xy,0.0,1.0);
 }
 vF=c1.a;
}
