#include "steps/view.h"

#include "model/model.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace {

using vec = std::array<double, 3>;
using mat = std::array<vec, 3>;

vec cross(const vec& a, const vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const vec& a, const vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
vec scaled(const vec& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
vec minus(const vec& a, const vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
vec unit(const vec& a) { return scaled(a, 1 / std::sqrt(dot(a, a))); }

view_frame frame_of(const vec& u, const vec& v, const vec& w) {
    view_frame f;
    f.axes = {u, v, w};
    return f;
}

// The camera on the side `w` of the molecule, `v` up.
view_frame from_side(const vec& w, const vec& v) { return frame_of(cross(v, w), v, w); }

// Jacobi's rotations on a symmetric 3x3 matrix: its eigenvalues, and the
// eigenvectors as the columns of `vectors`. Exact enough for a covariance,
// and the same on every machine for the same input.
void eigen(mat a, vec& values, mat& vectors) {
    vectors = {vec{1, 0, 0}, vec{0, 1, 0}, vec{0, 0, 1}};
    for (int sweep = 0; sweep < 50; ++sweep) {
        const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
        if (off < 1e-30) break;
        for (int p = 0; p < 2; ++p)
            for (int q = p + 1; q < 3; ++q) {
                if (std::fabs(a[p][q]) < 1e-300) continue;
                const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
                const double t = (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                const double c = 1 / std::sqrt(t * t + 1);
                const double s = t * c;
                for (int k = 0; k < 3; ++k) {
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (int k = 0; k < 3; ++k) {
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (int k = 0; k < 3; ++k) {
                    const double vkp = vectors[k][p], vkq = vectors[k][q];
                    vectors[k][p] = c * vkp - s * vkq;
                    vectors[k][q] = s * vkp + c * vkq;
                }
            }
    }
    values = {a[0][0], a[1][1], a[2][2]};
}

// Of a plane's directions (normal n), the one nearest the file's axis that
// stands most across n: a deterministic choice where the spread ties.
vec in_plane(const vec& n) {
    const vec axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    vec best{};
    double best_len = -1;
    for (const vec& a : axes) {
        const vec p = minus(a, scaled(n, dot(a, n)));
        const double len = dot(p, p);
        if (len > best_len + 1e-12) best = p, best_len = len;
    }
    return unit(best);
}

// Two spreads closer than this share of the largest are a tie.
constexpr double tie = 1e-3;

struct spread {
    vec mean{};
    mat covariance{};
    std::size_t count = 0;
    vec first{};
};

spread spread_of(const structure_model& m) {
    spread s;
    for (std::size_t i = 0; i < m.size(); ++i) {
        if (!m.drawn[i]) continue;
        const vec p{m.x[i], m.y[i], m.z[i]};
        if (s.count == 0) s.first = p;
        for (int k = 0; k < 3; ++k) s.mean[k] += p[k];
        ++s.count;
    }
    if (s.count == 0) return s;
    s.mean = scaled(s.mean, 1.0 / static_cast<double>(s.count));
    for (std::size_t i = 0; i < m.size(); ++i) {
        if (!m.drawn[i]) continue;
        const vec d = minus(vec{m.x[i], m.y[i], m.z[i]}, s.mean);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) s.covariance[r][c] += d[r] * d[c];
    }
    return s;
}

} // namespace

bool view_of_name(const char* name, view_kind* kind) {
    constexpr std::pair<const char*, view_kind> names[] = {
        {"auto", view_kind::automatic}, {"front", view_kind::automatic}, {"side", view_kind::side},
        {"top", view_kind::top},        {"file", view_kind::file},       {"+x", view_kind::plus_x},
        {"-x", view_kind::minus_x},     {"+y", view_kind::plus_y},       {"-y", view_kind::minus_y},
        {"+z", view_kind::plus_z},      {"-z", view_kind::minus_z},
    };
    for (const auto& n : names)
        if (std::strcmp(name, n.first) == 0) return *kind = n.second, true;
    return false;
}

view_frame principal_view(const structure_model& m) {
    const spread s = spread_of(m);
    const view_frame file = from_side({0, 1, 0}, {0, 0, 1});
    if (s.count < 3) return file;
    vec values;
    mat vectors;
    eigen(s.covariance, values, vectors);
    int order[3] = {0, 1, 2};
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j)
            if (values[order[j]] > values[order[i]]) std::swap(order[i], order[j]);
    const double l1 = values[order[0]], l2 = values[order[1]], l3 = values[order[2]];
    if (!(l1 > 0) || l1 - l3 <= tie * l1) return file;
    const auto column = [&vectors](int c) { return unit(vec{vectors[0][c], vectors[1][c], vectors[2][c]}); };
    vec e1 = column(order[0]);
    vec e2 = column(order[1]);
    if (l1 - l2 <= tie * l1) { // a disc: the camera's axis is sure, the picture's are not
        const vec n = column(order[2]);
        e1 = in_plane(n);
        e2 = cross(n, e1);
    } else if (l2 - l3 <= tie * l1) { // a rod: only its length is sure
        e2 = in_plane(e1);
    }
    const vec first = minus(s.first, s.mean);
    if (dot(first, e1) > 0) e1 = scaled(e1, -1);
    if (dot(first, e2) > 0) e2 = scaled(e2, -1);
    return frame_of(e1, e2, cross(e1, e2));
}

view_frame upright(const view_frame& v) {
    return frame_of(scaled(v.axes[1], -1), v.axes[0], v.axes[2]);
}

view_frame view_for(const structure_model& m, view_kind kind) {
    switch (kind) {
    case view_kind::file: return from_side({0, 1, 0}, {0, 0, 1});
    case view_kind::plus_x: return from_side({1, 0, 0}, {0, 0, 1});
    case view_kind::minus_x: return from_side({-1, 0, 0}, {0, 0, 1});
    case view_kind::plus_y: return from_side({0, 1, 0}, {0, 0, 1});
    case view_kind::minus_y: return from_side({0, -1, 0}, {0, 0, 1});
    case view_kind::plus_z: return from_side({0, 0, 1}, {0, 1, 0});
    case view_kind::minus_z: return from_side({0, 0, -1}, {0, 1, 0});
    default: break;
    }
    const view_frame front = principal_view(m);
    const vec& u = front.axes[0];
    const vec& v = front.axes[1];
    const vec& w = front.axes[2];
    // A quarter turn about the picture's vertical (side) or horizontal (top) axis.
    if (kind == view_kind::side) return frame_of(scaled(w, -1), v, u);
    if (kind == view_kind::top) return frame_of(u, scaled(w, -1), v);
    return front;
}
