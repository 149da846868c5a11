#include "image/orientation_tag.h"

namespace pix {

namespace {

// The move of each tag on centred coordinates (x right, y down): the stored
// pixel at (x, y) shows at (a x + b y, c x + d y).
struct Matrix {
    int a, b, c, d;
    bool operator==(const Matrix&) const = default;
};

constexpr Matrix kTagMoves[9] = {
    {1, 0, 0, 1}, {1, 0, 0, 1},  {-1, 0, 0, 1},  {-1, 0, 0, -1}, {1, 0, 0, -1},
    {0, 1, 1, 0}, {0, -1, 1, 0}, {0, -1, -1, 0}, {0, 1, -1, 0},
};

int validTag(int tag) { return tag >= 1 && tag <= 8 ? tag : 1; }

}  // namespace

int remainingOrientation(int tag, int applied) {
    const Matrix& t = kTagMoves[validTag(tag)];
    const Matrix& a = kTagMoves[validTag(applied)];
    // The moves are orthogonal: the inverse of a is its transpose, and the
    // remaining move is t times that inverse.
    const Matrix inv{a.a, a.c, a.b, a.d};
    const Matrix r{t.a * inv.a + t.b * inv.c, t.a * inv.b + t.b * inv.d, t.c * inv.a + t.d * inv.c,
                   t.c * inv.b + t.d * inv.d};
    for (int tagNo = 1; tagNo <= 8; ++tagNo)
        if (kTagMoves[tagNo] == r) return tagNo;
    return 1;
}

}  // namespace pix
