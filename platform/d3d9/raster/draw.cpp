// DrawPrimitive: primitive assembly, culling, triangle set-up and the scan
// of each triangle's rows.
//
// Vertices snap to 1/256 pixel (round to nearest, ties to even). A pixel is
// covered when its centre (x, y), at integer coordinates, lies inside the
// triangle; a centre exactly on an edge counts only for a top edge (a
// horizontal edge with the triangle below it) or a left edge, so triangles
// sharing an edge never both draw a pixel of it nor both leave it out.
// The edge functions are exact 64-bit integers; each row's covered span is
// solved from them directly.
//
// Vertices farther than 2^20 pixels from the origin, or not finite, make
// their triangle draw nothing (there is no clipping of geometry: the scan
// is limited to the clip rectangle instead).
#include <algorithm>
#include <cmath>
#include <utility>

#include "bands.h"
#include "pipeline.h"

namespace winport::raster {
namespace detail {
namespace {

// Rounds to the nearest whole number, ties to even, as nearbyint does in
// the default rounding mode, without a call that saves and restores the
// floating-point environment (it runs several times per span). Adding and
// taking away 2^52 leaves no fraction bits; from 2^52 on every double is
// whole already.
inline double RoundEven(double x) {
  constexpr double kWhole = 4503599627370496.0;
  if (!(std::fabs(x) < kWhole)) return x;
  const double big = std::copysign(kWhole, x);
  return (x + big) - big;
}

int64_t FloorDiv(int64_t n, int64_t d) {  // d > 0
  const int64_t q = n / d;
  return (n % d != 0 && n < 0) ? q - 1 : q;
}
int64_t CeilDiv(int64_t n, int64_t d) { return -FloorDiv(-n, d); }

double Finite(float f, double fallback) { return std::isfinite(f) ? double(f) : fallback; }

Plane MakePlane(const double* px, const double* py, double a0, double a1, double a2, double area) {
  const double ex1 = px[1] - px[0], ey1 = py[1] - py[0], ex2 = px[2] - px[0], ey2 = py[2] - py[0];
  const double d1 = a1 - a0, d2 = a2 - a0;
  Plane p;
  p.a0 = a0;
  p.dx = (d1 * ey2 - d2 * ey1) / area;
  p.dy = (ex1 * d2 - ex2 * d1) / area;
  p.x0 = px[0];
  p.y0 = py[0];
  return p;
}

double Channel(uint32_t c, int i) { return double((c >> (8 * i)) & 255); }

// Each edge bounds a row's pixels on one side (or, horizontal, keeps or
// drops the row). An edge whose function does not change with y (a
// vertical one) bounds every row alike and is solved once.
// The other edges are stepped from row to row: b = c * y + d + bias, and
// for a slanted edge its quotient q = floor(b / |a|) and remainder r, which
// bound the row at -q on the left (a > 0) or q on the right (a < 0). Each
// row adds c, that is cq whole |a| and cr over, to b: the same exact
// integers the division gives, without one per row.
struct Stepped {
  int64_t b, step;            // a horizontal edge: the row is drawn while b >= 0
  int64_t q, r, cq, cr, div;  // a slanted edge (div = |a| > 0)
  bool left, slanted;
};

// A set-up triangle and the scan of its rows, from yBegin down.
struct Scan {
  Triangle t;
  Stepped edges[3];
  int nEdges = 0;
  int64_t rowL = 0, rowR = 0;

  // The covered pixels [xl, xr] of the next row; false when it has none.
  bool NextRow(int64_t& xl, int64_t& xr) {
    xl = rowL, xr = rowR;
    bool empty = false;
    for (int k = 0; k < nEdges; ++k) {
      Stepped& e = edges[k];
      if (e.slanted) {
        if (e.left) xl = std::max(xl, -e.q);
        else xr = std::min(xr, e.q);
        e.q += e.cq;
        e.r += e.cr;
        if (e.r >= e.div) e.r -= e.div, ++e.q;
      } else {
        empty |= e.b < 0;
        e.b += e.step;
      }
    }
    return !empty && xl <= xr;
  }
};

// Sets up the triangle (v0, v1, v2); false when it draws nothing.
bool SetUp(const DrawContext& ctx, const Vertex* v0, const Vertex* v1, const Vertex* v2, const Vertex* flat,
           Scan& scan) {
  Triangle& t = scan.t;
  const Vertex* v[3] = {v0, v1, v2};
  int64_t X[3], Y[3];
  constexpr double kLimit = double(1 << 20);
  for (int i = 0; i < 3; ++i) {
    if (!(std::fabs(v[i]->x) <= kLimit) || !(std::fabs(v[i]->y) <= kLimit)) return false;
    X[i] = int64_t(RoundEven(double(v[i]->x) * double(kSub)));
    Y[i] = int64_t(RoundEven(double(v[i]->y) * double(kSub)));
  }
  int64_t area2 = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
  if (area2 == 0) return false;
  // On screen (y down) a positive area is clockwise.
  const Cull cull = ctx.state->cull;
  if ((cull == Cull::CounterClockwise && area2 < 0) || (cull == Cull::Clockwise && area2 > 0)) return false;
  if (area2 < 0) {
    std::swap(v[1], v[2]);
    std::swap(X[1], X[2]);
    std::swap(Y[1], Y[2]);
    area2 = -area2;
  }

  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    const int64_t dX = X[j] - X[i], dY = Y[j] - Y[i];
    t.a[i] = -dY * kSub;
    t.c[i] = dX * kSub;
    t.d[i] = -dX * Y[i] + dY * X[i];
    const bool topLeft = (dY == 0 && dX > 0) || dY < 0;
    t.bias[i] = topLeft ? 0 : -1;
  }
  const int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
  t.yBegin = int32_t(std::max<int64_t>(ctx.clip.top, CeilDiv(minY, kSub)));
  t.yEnd = int32_t(std::min<int64_t>(ctx.clip.bottom, FloorDiv(maxY, kSub) + 1));
  if (t.yBegin >= t.yEnd) return false;

  // Attribute planes over the snapped positions.
  double px[3], py[3];
  for (int i = 0; i < 3; ++i) px[i] = double(X[i]) / double(kSub), py[i] = double(Y[i]) / double(kSub);
  const double area = double(area2) / double(kSub * kSub);
  double q[3];
  bool perspective = false;
  for (int i = 0; i < 3; ++i) q[i] = Finite(v[i]->rhw, 1.0);
  if (!(q[0] == q[1] && q[1] == q[2])) {
    // 1/w must be positive to divide by it; otherwise the triangle is drawn affine.
    perspective = q[0] > 0 && q[1] > 0 && q[2] > 0;
  }
  if (!perspective) q[0] = q[1] = q[2] = 1.0;
  t.perspective = perspective;
  const double tw = ctx.texture.width, th = ctx.texture.height;
  double uu[3], vv[3], zz[3];
  for (int i = 0; i < 3; ++i) {
    uu[i] = Finite(v[i]->u, 0.0) * tw * q[i];
    vv[i] = Finite(v[i]->v, 0.0) * th * q[i];
    zz[i] = std::clamp(Finite(v[i]->z, 0.0), 0.0, 1.0) * 16777215.0;
  }
  t.u = MakePlane(px, py, uu[0], uu[1], uu[2], area);
  t.v = MakePlane(px, py, vv[0], vv[1], vv[2], area);
  t.q = MakePlane(px, py, q[0], q[1], q[2], area);
  t.z = MakePlane(px, py, zz[0], zz[1], zz[2], area);
  const uint32_t c0 = v[0]->diffuse, c1 = v[1]->diffuse, c2 = v[2]->diffuse;
  if (ctx.state->flatShade || (c0 == c1 && c1 == c2)) {
    t.flatDiffuse = true;
    t.diffuse = ctx.state->flatShade ? flat->diffuse : c0;
  } else {
    for (int k = 0; k < 4; ++k)
      t.color[k] = MakePlane(px, py, Channel(c0, k) * q[0], Channel(c1, k) * q[1], Channel(c2, k) * q[2], area);
  }
  // Minification when a pixel step covers more than one texel.
  {
    double gux = t.u.dx, gvx = t.v.dx, guy = t.u.dy, gvy = t.v.dy;
    if (perspective) gux /= q[0], gvx /= q[0], guy /= q[0], gvy /= q[0];
    const bool minify = std::max(gux * gux + gvx * gvx, guy * guy + gvy * gvy) > 1.0;
    const Filter f = minify ? ctx.state->sampler.minFilter : ctx.state->sampler.magFilter;
    t.linear = f == Filter::Linear;
  }
  t.dU = TexelFixed(std::clamp(t.u.dx, -4096.0, 4096.0));
  t.dV = TexelFixed(std::clamp(t.v.dx, -4096.0, 4096.0));
  t.dZ = Fixed16(t.z.dx);
  for (int k = 0; k < 4; ++k) t.dColor[k] = Fixed16(t.color[k].dx);

  int64_t rowL = ctx.clip.left, rowR = int64_t(ctx.clip.right) - 1;
  bool never = false;
  const auto bound = [&t](int i, int64_t b, int64_t& xl, int64_t& xr, bool& empty) {
    if (t.a[i] > 0) xl = std::max(xl, CeilDiv(-b, t.a[i]));
    else if (t.a[i] < 0) xr = std::min(xr, FloorDiv(b, -t.a[i]));
    else if (b < 0) empty = true;
  };
  Stepped* edges = scan.edges;
  int& nEdges = scan.nEdges;
  for (int i = 0; i < 3; ++i) {
    if (t.c[i] == 0) {
      bound(i, t.d[i] + t.bias[i], rowL, rowR, never);
      continue;
    }
    Stepped& e = edges[nEdges++];
    e.b = t.c[i] * t.yBegin + t.d[i] + t.bias[i];
    e.step = t.c[i];
    e.slanted = t.a[i] != 0;
    e.left = t.a[i] > 0;
    e.div = t.a[i] > 0 ? t.a[i] : -t.a[i];
    if (e.slanted) {
      e.q = FloorDiv(e.b, e.div);
      e.r = e.b - e.q * e.div;
      e.cq = FloorDiv(e.step, e.div);
      e.cr = e.step - e.cq * e.div;
    }
  }
  if (never || rowL > rowR) return false;
  scan.rowL = rowL;
  scan.rowR = rowR;
  return true;
}

void DrawRows(const DrawContext& ctx, Scan& scan) {
  int64_t xl, xr;
  for (int32_t y = scan.t.yBegin; y < scan.t.yEnd; ++y)
    if (scan.NextRow(xl, xr)) ctx.span(ctx, scan.t, y, int32_t(xl), int32_t(xr + 1));
}

void DrawTriangle(const DrawContext& ctx, const Vertex* v0, const Vertex* v1, const Vertex* v2, const Vertex* flat) {
  Scan scan;
  if (SetUp(ctx, v0, v1, v2, flat, scan)) DrawRows(ctx, scan);
}

// Whether a span of `a` that starts at xa with values sa, continued k
// pixels on, gives every pixel the values that the span of `b` starting there
// with values sb gives it (u, v and depth stepped by the same fixed-point
// steps; one diffuse colour, affine), so the span routine draws the same
// bytes either way.
bool Continues(const Triangle& a, const Triangle& b, int32_t xa, int32_t xb, const SpanStart& sa,
               const SpanStart& sb) {
  const uint64_t k = uint64_t(int64_t(xb) - xa);
  return a.dU == b.dU && a.dV == b.dV && a.dZ == b.dZ && int64_t(uint64_t(sa.u) + k * uint64_t(a.dU)) == sb.u &&
         int64_t(uint64_t(sa.v) + k * uint64_t(a.dV)) == sb.v && int64_t(uint64_t(sa.z) + k * uint64_t(a.dZ)) == sb.z;
}

// The two triangles of a strip, for the fast copy routine (pixels whose
// values depend only on the span's start values and steps; a stencil it
// tests it never changes). They share an edge, so on a row where one's
// pixels end just where the other's begin and the values run on unbroken
// across the join, the row is drawn as one span of the left triangle: the
// same pixels, the same values, hence the same bytes, in one call and
// without the runs of the stencil cut at the join. Other rows are drawn
// triangle by triangle. No pixel is covered by both, so the order of the
// rows does not matter.
void DrawStripPair(const DrawContext& ctx, const Vertex* p) {
  Scan a, b;
  const bool haveA = SetUp(ctx, p, p + 1, p + 2, p, a);
  const bool haveB = SetUp(ctx, p + 2, p + 1, p + 3, p + 1, b);
  if (!haveA || !haveB || a.t.perspective || b.t.perspective || !a.t.flatDiffuse || !b.t.flatDiffuse ||
      a.t.diffuse != b.t.diffuse || a.t.linear != b.t.linear) {
    if (haveA) DrawRows(ctx, a);
    if (haveB) DrawRows(ctx, b);
    return;
  }
  const int32_t yBegin = std::min(a.t.yBegin, b.t.yBegin), yEnd = std::max(a.t.yEnd, b.t.yEnd);
  for (int32_t y = yBegin; y < yEnd; ++y) {
    int64_t al = 0, ar = -1, bl = 0, br = -1;
    const bool rowA = y >= a.t.yBegin && y < a.t.yEnd && a.NextRow(al, ar);
    const bool rowB = y >= b.t.yBegin && y < b.t.yEnd && b.NextRow(bl, br);
    if (rowA && rowB) {
      const SpanStart sa = StartOf(a.t, y, int32_t(al)), sb = StartOf(b.t, y, int32_t(bl));
      if (ar + 1 == bl && Continues(a.t, b.t, int32_t(al), int32_t(bl), sa, sb)) {
        CopySpanFrom(ctx, a.t, y, int32_t(al), int32_t(br + 1), sa);
      } else if (br + 1 == al && Continues(b.t, a.t, int32_t(bl), int32_t(al), sb, sa)) {
        CopySpanFrom(ctx, b.t, y, int32_t(bl), int32_t(ar + 1), sb);
      } else {
        CopySpanFrom(ctx, a.t, y, int32_t(al), int32_t(ar + 1), sa);
        CopySpanFrom(ctx, b.t, y, int32_t(bl), int32_t(br + 1), sb);
      }
      continue;
    }
    if (rowA) CopySpan(ctx, a.t, y, int32_t(al), int32_t(ar + 1));
    if (rowB) CopySpan(ctx, b.t, y, int32_t(bl), int32_t(br + 1));
  }
}

// A strip of two triangles that make a rectangle with its corners in the
// order top-left, top-right, bottom-left, bottom-right (the quads the layers
// draw), in a draw whose span routine gives every covered pixel the same
// result whatever the triangle (a stencil mask): the rows of the rectangle
// drawn as whole spans. The two triangles share the diagonal, whose pixels
// the fill rule gives to exactly one of them, and its ends lie on the right
// and bottom edges, which no pixel is drawn on; so together they cover the
// pixels whose centres (x, y) lie in [left, right) × [top, bottom) of the
// snapped corners, the same set. False when the vertices are not such a
// rectangle (the triangles are then drawn one by one).
bool DrawRectangleStrip(const DrawContext& ctx, const Vertex* v) {
  int64_t X[4], Y[4];
  constexpr double kLimit = double(1 << 20);
  for (int i = 0; i < 4; ++i) {
    if (!(std::fabs(v[i].x) <= kLimit) || !(std::fabs(v[i].y) <= kLimit)) return false;
    X[i] = int64_t(RoundEven(double(v[i].x) * double(kSub)));
    Y[i] = int64_t(RoundEven(double(v[i].y) * double(kSub)));
  }
  if (!(X[0] == X[2] && X[1] == X[3] && Y[0] == Y[1] && Y[2] == Y[3] && X[0] < X[1] && Y[0] < Y[2])) return false;
  // Both triangles wind clockwise on the screen.
  if (ctx.state->cull == Cull::Clockwise) return true;
  const int64_t left = std::max<int64_t>(ctx.clip.left, CeilDiv(X[0], kSub));
  const int64_t right = std::min<int64_t>(ctx.clip.right, CeilDiv(X[1], kSub));
  const int64_t top = std::max<int64_t>(ctx.clip.top, CeilDiv(Y[0], kSub));
  const int64_t bottom = std::min<int64_t>(ctx.clip.bottom, CeilDiv(Y[2], kSub));
  if (left < right && top < bottom)
    FillStencilRows(ctx, int32_t(top), int32_t(bottom), int32_t(left), int32_t(right));
  return true;
}

}  // namespace

int64_t TexelFixed(double texels) {
  if (!(texels == texels)) return 0;
  texels = std::clamp(texels, -268435456.0, 268435456.0);
  return int64_t(RoundEven(texels * 4294967296.0));
}

int64_t Fixed16(double value) {
  if (!(value == value)) return 0;
  value = std::clamp(value, -1099511627776.0, 1099511627776.0);
  return int64_t(RoundEven(value * 65536.0));
}

SpanStart StartOf(const Triangle& t, int32_t y, int32_t x) {
  SpanStart s;
  s.u = TexelFixed(t.u.At(x, y));
  s.v = TexelFixed(t.v.At(x, y));
  s.z = Fixed16(t.z.At(x, y));
  if (!t.flatDiffuse)
    for (int k = 0; k < 4; ++k) s.color[k] = Fixed16(t.color[k].At(x, y));
  return s;
}

namespace {

// The draw within the rows of state.clip.
void DrawWithin(const DrawState& state, Primitive type, const Vertex* vertices, uint32_t primitiveCount) {
  DrawContext ctx;
  if (!PrepareContext(state, ctx)) return;
  switch (type) {
    case Primitive::TriangleList:
      for (uint32_t i = 0; i < primitiveCount; ++i) {
        const Vertex* p = vertices + size_t(i) * 3;
        DrawTriangle(ctx, p, p + 1, p + 2, p);
      }
      break;
    case Primitive::TriangleStrip:
      if (primitiveCount == 2 && ctx.stencilFill && DrawRectangleStrip(ctx, vertices)) break;
      // The layers' quads through the copy routine: rows across both triangles as one span where that
      // gives the same bytes.
      if (primitiveCount == 2 && ctx.span == &CopySpan) {
        DrawStripPair(ctx, vertices);
        break;
      }
      // Every second triangle of a strip is taken in reverse order, so all
      // keep the winding of the first.
      for (uint32_t i = 0; i < primitiveCount; ++i) {
        const Vertex* p = vertices + i;
        if (i & 1) DrawTriangle(ctx, p + 1, p, p + 2, p);
        else DrawTriangle(ctx, p, p + 1, p + 2, p);
      }
      break;
    case Primitive::TriangleFan:
      for (uint32_t i = 0; i < primitiveCount; ++i)
        DrawTriangle(ctx, vertices, vertices + i + 1, vertices + i + 2, vertices + i + 1);
      break;
  }
}

}  // namespace
}  // namespace detail

void DrawPrimitive(const DrawState& state, Primitive type, const Vertex* vertices, uint32_t primitiveCount) {
  if (!vertices || primitiveCount == 0) return;
  // The box of the vertices inside the clip (with a pixel of margin for the
  // snapping; the whole clip for vertices out of range) tells how many rows
  // the draw can touch and roughly what it costs.
  const size_t n = type == Primitive::TriangleList ? size_t(primitiveCount) * 3 : size_t(primitiveCount) + 2;
  constexpr float kLimit = float(1 << 20);
  float x0 = kLimit, x1 = -kLimit, y0 = kLimit, y1 = -kLimit;
  for (size_t i = 0; i < n; ++i) {
    const float x = vertices[i].x, y = vertices[i].y;
    if (!(std::fabs(x) <= kLimit) || !(std::fabs(y) <= kLimit)) {
      x0 = y0 = -kLimit;
      x1 = y1 = kLimit;
      break;
    }
    x0 = std::min(x0, x), x1 = std::max(x1, x);
    y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  const Rect& c = state.clip;
  const int64_t top = std::max<int64_t>(c.top, int64_t(std::floor(y0)) - 1);
  const int64_t bottom = std::min<int64_t>(c.bottom, int64_t(std::ceil(y1)) + 2);
  const int64_t left = std::max<int64_t>(c.left, int64_t(std::floor(x0)) - 1);
  const int64_t right = std::min<int64_t>(c.right, int64_t(std::ceil(x1)) + 2);
  if (top >= bottom || left >= right) return;
  ForEachBand(int32_t(top), int32_t(bottom), (bottom - top) * (right - left), [&](int32_t bandTop, int32_t bandBottom) {
    DrawState band = state;
    band.clip.top = bandTop;
    band.clip.bottom = bandBottom;
    detail::DrawWithin(band, type, vertices, primitiveCount);
  });
}

}  // namespace winport::raster
