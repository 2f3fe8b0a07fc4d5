#version 300 es
precision mediump float;
in vec4 vD;
in vec4 vS;
in highp float vF;
uniform vec4 uFogColor;
uniform vec4 uTF;
out vec4 oC;
void main(){
 vec4 cur=vD;
 vec4 tmp=vec4(0.0);
 {
  vec3 rc=clamp(vD.rgb,0.0,1.0);
  float ra=clamp(vD.a,0.0,1.0);
  cur=vec4(rc,ra);
 }
 cur.rgb=clamp(cur.rgb+vS.rgb,0.0,1.0);
 cur.rgb=mix(uFogColor.rgb,cur.rgb,clamp(vF,0.0,1.0));
 oC=cur;
}
