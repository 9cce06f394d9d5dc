// The ray caster of the 3D view's volume pass (GLSL ES 3.0): drawn on the back faces of the volume's unit
// cube, it marches each pixel's ray through the trim box and the section plane's far side, stops at the
// opaque scene's depth and composites, takes the maximum (MIP) or averages (X-ray).

export const RAY_VERTEX = /* glsl */ `
void main() {
  gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0);
}
`;

export const RAY_FRAGMENT = /* glsl */ `
precision highp float;
precision highp sampler3D;

uniform sampler3D uVol;
uniform sampler2D uTf;
uniform sampler2D uDepth;
uniform bool uHasDepth;
uniform vec2 uViewport;
uniform mat4 uClipToTex;
uniform vec3 uBoxMin;
uniform vec3 uBoxMax;
uniform vec3 uSize;
uniform vec3 uTexel;
uniform float uStep;
uniform int uMode;
uniform bool uShade;
uniform vec4 uLight;
uniform vec2 uGrey;
uniform bool uClip;
uniform vec4 uPlane;
uniform float uOpacity;

out vec4 fragColor;

vec3 unproject(vec2 ndc, float z) {
  vec4 p = uClipToTex * vec4(ndc, z, 1.0);
  return p.xyz / p.w;
}

vec3 gradientAt(vec3 p) {
  return vec3(
    texture(uVol, p + vec3(uTexel.x, 0.0, 0.0)).r - texture(uVol, p - vec3(uTexel.x, 0.0, 0.0)).r,
    texture(uVol, p + vec3(0.0, uTexel.y, 0.0)).r - texture(uVol, p - vec3(0.0, uTexel.y, 0.0)).r,
    texture(uVol, p + vec3(0.0, 0.0, uTexel.z)).r - texture(uVol, p - vec3(0.0, 0.0, uTexel.z)).r);
}

void main() {
  vec2 uv = gl_FragCoord.xy / uViewport;
  vec2 ndc = uv * 2.0 - 1.0;
  vec3 o = unproject(ndc, -1.0);
  vec3 dir = normalize(unproject(ndc, 1.0) - o);

  vec3 inv = 1.0 / dir;
  vec3 a = (uBoxMin - o) * inv;
  vec3 b = (uBoxMax - o) * inv;
  vec3 lo = min(a, b);
  vec3 hi = max(a, b);
  float tStart = max(max(max(lo.x, lo.y), lo.z), 0.0);
  float tEnd = min(min(hi.x, hi.y), hi.z);

  if (uHasDepth) {
    float d = texture(uDepth, uv).r;
    if (d < 1.0) tEnd = min(tEnd, dot(unproject(ndc, 2.0 * d - 1.0) - o, dir));
  }

  float cutAt = -1.0e9;
  if (uClip) {
    float dn = dot(uPlane.xyz, dir);
    float h = dot(uPlane.xyz, o) + uPlane.w;
    if (dn > 0.0) {
      float crossing = -h / dn;
      if (crossing > tStart) { tStart = crossing; cutAt = crossing; }
    } else if (dn < 0.0) {
      tEnd = min(tEnd, -h / dn);
    } else if (h < 0.0) {
      discard;
    }
  }
  if (tStart >= tEnd) discard;

  float t = tStart + uStep * fract(sin(dot(gl_FragCoord.xy, vec2(12.9898, 78.233))) * 43758.5453);
  float stepMm = uStep * length(dir * uSize);
  vec3 view = normalize(dir * uSize);
  vec4 acc = vec4(0.0);
  float largest = 0.0;
  float sum = 0.0;
  float count = 0.0;
  for (int i = 0; i < 8192; i++) {
    if (t >= tEnd) break;
    vec3 p = o + dir * t;
    float v = texture(uVol, p).r;
    if (uMode == 1) {
      largest = max(largest, v);
    } else if (uMode == 2) {
      sum += v;
      count += 1.0;
    } else {
      vec4 entry = texture(uTf, vec2(v, 0.5));
      if (entry.a >= 0.003) {
        float alpha = 1.0 - pow(1.0 - entry.a, stepMm);
        vec3 colour = entry.rgb;
        if (uShade) {
          vec3 normal = (uClip && t - cutAt < 2.0 * uStep) ? uPlane.xyz / uSize : gradientAt(p) / (uTexel * uSize);
          if (length(normal) > 1.0e-4) {
            float l = abs(dot(normalize(normal), view));
            colour = colour * (uLight.x + uLight.y * l) + uLight.z * pow(l, uLight.w);
          }
        }
        acc.rgb += (1.0 - acc.a) * alpha * colour;
        acc.a += (1.0 - acc.a) * alpha;
        if (acc.a > 0.98) break;
      }
    }
    t += uStep;
  }

  if (uMode == 0) {
    fragColor = acc * uOpacity;
  } else {
    float value = uMode == 1 ? largest : sum / max(count, 1.0);
    float g = clamp((value - uGrey.x) / max(uGrey.y - uGrey.x, 1.0e-4), 0.0, 1.0);
    fragColor = vec4(g) * uOpacity;
  }
}
`;
