#version 300 es
precision mediump float;
in vec4 vD;
in vec4 vS;
in highp vec4 vT0;
uniform sampler2D uS0;
in highp vec4 vT1;
uniform sampler2D uS1;
in highp vec4 vT3;
in highp float vF;
uniform vec4 uFogColor;
uniform highp vec4 uFog;
uniform vec4 uTF;
uniform vec4 uBorder[8];
out vec4 oC;
void main(){
 vec4 cur=vD;
 vec4 tmp=vec4(0.0);
 {
  highp vec2 uv=vT0.xy/vT0.w;
  vec4 t0=texture(uS0,uv);
  if(uv.x<0.0||uv.x>1.0||uv.y<0.0||uv.y>1.0) t0=uBorder[0];
  vec3 rc=clamp(t0.rgb,0.0,1.0);
  float ra=clamp(t0.a,0.0,1.0);
  cur=vec4(rc,ra);
 }
 {
  highp vec2 uv=vT1.xy/vT1.w;
  vec4 t1=texture(uS1,uv);
  if(uv.x<0.0||uv.x>1.0) t1=uBorder[1];
  vec3 rc=clamp((vec3(1.0)-t1.rgb)+vec3(uTF.a)-vec3(0.5),0.0,1.0);
  float ra=clamp(t1.a*(1.0-cur.a),0.0,1.0);
  tmp=vec4(rc,ra);
 }
 {
  vec3 rc=clamp(mix(vD.rgb,cur.rgb,tmp.rgb),0.0,1.0);
  float ra=clamp((1.0-tmp.a)+cur.a*vS.a,0.0,1.0);
  cur=vec4(rc,ra);
 }
 {
  vec4 t3=vec4(1.0);
  vec3 rc=clamp(mix(uTF.rgb,cur.rgb,t3.a),0.0,1.0);
  float ra=cur.a;
  cur=vec4(rc,ra);
 }
 highp float f=clamp((uFog.y-vF)*uFog.w,0.0,1.0);
 cur.rgb=mix(uFogColor.rgb,cur.rgb,f);
 oC=cur;
}
