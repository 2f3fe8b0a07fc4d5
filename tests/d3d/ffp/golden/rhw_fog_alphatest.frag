#version 300 es
precision mediump float;
in vec4 vD;
in vec4 vS;
in highp vec4 vT0;
uniform sampler2D uS0;
in highp float vF;
uniform vec4 uFogColor;
uniform vec4 uTF;
uniform float uAR;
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
 cur.rgb=clamp(cur.rgb+vS.rgb,0.0,1.0);
 cur.rgb=mix(uFogColor.rgb,cur.rgb,clamp(vF,0.0,1.0));
 if(!(floor(cur.a*255.0+0.5)>=uAR)) discard;
 oC=cur;
}
