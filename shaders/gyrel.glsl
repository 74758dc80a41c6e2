// SPDX-License-Identifier: MIT
#version 430 core
// Places every point of the curve: one invocation per point record.
//
// The curve is a roulette of a circle of radius small_r rolling along a
// fixed circle of radius big_r (both in normalized device units, either may
// be zero or negative), traced by a pen at distance d from the rolling
// circle's centre; t is the angle of that centre about the origin:
//
//   type  1  hypotrochoid, rolling inside:   c = big_r - small_r, pen d
//             x = c cos t + d cos(k t),  y = c sin t - d sin(k t),  k = c / small_r
//   type  0  epitrochoid, rolling outside:   c = big_r + small_r, pen d
//             x = c cos t - d cos(k t),  y = c sin t - d sin(k t),  k = c / small_r
//   type -1  hypocycloid: the hypotrochoid with the pen on the rim (d = small_r)
//   type -2  epicycloid: the epitrochoid with the pen on the rim (d = small_r)
//   type -3  the hypotrochoid with the two circles' roles exchanged: the
//            circle of radius big_r rolls inside the one of radius small_r
//   other    the hypotrochoid of type 1
//
// Finite for every finite parameter: a rolling radius below 1e-6 in
// magnitude is a point that cannot spin, so k is taken as 0 there; the spin
// angle k t is reduced modulo 2pi before the cosine and sine.
//
// The whole curve is then turned by angle_offset + rotation_multiplier * time
// radians about the origin.

layout(local_size_x = 360, local_size_y = 1, local_size_z = 1) in;

struct point {
    vec2 position;
    float t;
    uint vao;
};

layout(std430, binding = 2) buffer points_block {
    point points[];
};

uniform float big_r;
uniform float small_r;
uniform float d;
uniform int type;
uniform float time;
uniform float rotation_multiplier;
uniform float angle_offset;

const float two_pi = 6.28318530718;
const float smallest_rolling_radius = 1e-6;

float spin_angle(float c, float r, float t)
{
    float k = abs(r) < smallest_rolling_radius ? 0.0 : c / r;
    return mod(k * t, two_pi);
}

vec2 hypotrochoid(float fixed_r, float rolling_r, float pen, float t)
{
    float c = fixed_r - rolling_r;
    float s = spin_angle(c, rolling_r, t);
    return vec2(c * cos(t) + pen * cos(s), c * sin(t) - pen * sin(s));
}

vec2 epitrochoid(float fixed_r, float rolling_r, float pen, float t)
{
    float c = fixed_r + rolling_r;
    float s = spin_angle(c, rolling_r, t);
    return vec2(c * cos(t) - pen * cos(s), c * sin(t) - pen * sin(s));
}

void main()
{
    uint i = gl_GlobalInvocationID.x;
    float t = points[i].t;

    vec2 p;
    if (type == 0)
        p = epitrochoid(big_r, small_r, d, t);
    else if (type == -1)
        p = hypotrochoid(big_r, small_r, small_r, t);
    else if (type == -2)
        p = epitrochoid(big_r, small_r, small_r, t);
    else if (type == -3)
        p = hypotrochoid(small_r, big_r, d, t);
    else
        p = hypotrochoid(big_r, small_r, d, t);

    float turn = angle_offset + rotation_multiplier * time;
    float ct = cos(turn), st = sin(turn);
    points[i].position = vec2(ct * p.x - st * p.y, st * p.x + ct * p.y);
}
