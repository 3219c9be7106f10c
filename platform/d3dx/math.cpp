// D3DX matrix helpers for 2D transforms. Matrices act on row vectors
// (v' = v x M) and are composed left to right, as in Direct3D.
#include <d3dx9.h>

#include <cmath>
#include <cstring>

namespace {

D3DXMATRIX Identity() {
  D3DXMATRIX m;
  std::memset(&m, 0, sizeof m);
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

D3DXMATRIX Multiply(const D3DXMATRIX& a, const D3DXMATRIX& b) {
  D3DXMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
  return r;
}

D3DXMATRIX Translation(float x, float y) {
  D3DXMATRIX m = Identity();
  m._41 = x;
  m._42 = y;
  return m;
}

// Rotation about the z axis by `angle` radians (x toward y).
D3DXMATRIX RotationZ(float angle) {
  D3DXMATRIX m = Identity();
  if (angle == 0.0f) return m;
  const float c = std::cos(angle), s = std::sin(angle);
  m._11 = c;
  m._12 = s;
  m._21 = -s;
  m._22 = c;
  return m;
}

D3DXMATRIX Scaling(float x, float y) {
  D3DXMATRIX m = Identity();
  m._11 = x;
  m._22 = y;
  return m;
}

}  // namespace

D3DXMATRIX* WINAPI D3DXMatrixIdentity(D3DXMATRIX* pOut) {
  if (pOut) *pOut = Identity();
  return pOut;
}

// M = Msc⁻¹ · Msr⁻¹ · Ms · Msr · Msc · Mrc⁻¹ · Mr · Mrc · Mt: scaling about
// the scaling centre along axes turned by the scaling rotation, rotation
// about the rotation centre, then translation.
D3DXMATRIX* WINAPI D3DXMatrixTransformation2D(D3DXMATRIX* pOut, const D3DXVECTOR2* pScalingCenter,
                                              FLOAT ScalingRotation, const D3DXVECTOR2* pScaling,
                                              const D3DXVECTOR2* pRotationCenter, FLOAT Rotation,
                                              const D3DXVECTOR2* pTranslation) {
  if (!pOut) return pOut;
  const float scx = pScalingCenter ? pScalingCenter->x : 0.0f;
  const float scy = pScalingCenter ? pScalingCenter->y : 0.0f;
  const float rcx = pRotationCenter ? pRotationCenter->x : 0.0f;
  const float rcy = pRotationCenter ? pRotationCenter->y : 0.0f;
  D3DXMATRIX m = Translation(-scx, -scy);
  m = Multiply(m, RotationZ(-ScalingRotation));
  if (pScaling) m = Multiply(m, Scaling(pScaling->x, pScaling->y));
  m = Multiply(m, RotationZ(ScalingRotation));
  m = Multiply(m, Translation(scx, scy));
  m = Multiply(m, Translation(-rcx, -rcy));
  m = Multiply(m, RotationZ(Rotation));
  m = Multiply(m, Translation(rcx, rcy));
  if (pTranslation) m = Multiply(m, Translation(pTranslation->x, pTranslation->y));
  *pOut = m;
  return pOut;
}

D3DXVECTOR4* WINAPI D3DXVec2Transform(D3DXVECTOR4* pOut, const D3DXVECTOR2* pV, const D3DXMATRIX* pM) {
  if (!pOut || !pV || !pM) return pOut;
  const float x = pV->x, y = pV->y;
  const D3DXMATRIX& m = *pM;
  D3DXVECTOR4 r(x * m._11 + y * m._21 + m._41, x * m._12 + y * m._22 + m._42, x * m._13 + y * m._23 + m._43,
                x * m._14 + y * m._24 + m._44);
  *pOut = r;
  return pOut;
}
