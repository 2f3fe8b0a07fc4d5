#version 300 es
precision mediump float;
in vec4 vD;
in vec4 vS;
in highp vec4 vT0;
uniform sampler2D uS0;
uniform vec4 uTF;
out vec4 oC;
void main(){
 vec4 cur=vD;
 vec4 tmp=vec4(0.0);
 {
  highp vec2 uv=vT0.xy/vT0.w;
  vec4 t0=texture(uS0,uv);
  vec3 rc=clamp(t0.rgb*cur.rgb,0.0,1.0);
  float ra=clamp(t0.a,0.0,1.0);
  cur=vec4(rc,ra);
 }
 oC=cur;
}
