#!/usr/bin/python3
"""Reference satellite positions for the orbit tests, written apart from the
library: plain textbook formulas in pure Python.

- GPS, Galileo, BeiDou IGSO/MEO: IS-GPS-200 Table 20-IV (Kepler's equation by
  fixed-point iteration), with each system's GM and Earth rotation rate.
- BeiDou GEO: BeiDou ICD, orbit in the inertial-like frame, then the matrix
  product Rz(omegaE tk) Rx(-5 deg).
- GLONASS: the equations of motion in the absolute (inertial) frame of the
  GLONASS ICD, RK4 with a 0.25 s step, rotated back to PZ-90 at the end.

Usage: orbit_reference.py <RINEX 3 navigation file>
Prints one line per case: satellite, epoch, seconds after toe, x y z in metres.
"""
import math
import sys

CASES = [
    ("G02", "2023 03 14 02 00 00", 900.0),
    ("E01", "2023 03 14 00 00 00", 900.0),
    ("C06", "2023 03 14 00 00 00", 900.0),
    ("C05", "2023 03 14 00 00 00", 900.0),
    ("R01", "2023 03 14 00 15 00", 900.0),
]

CONST = {
    "G": (3.986005e14, 7.2921151467e-5),
    "E": (3.986004418e14, 7.2921151467e-5),
    "C": (3.986004418e14, 7.2921150e-5),
}


def num(text):
    text = text.strip().replace("D", "E").replace("d", "e")
    return float(text) if text else 0.0


def find_record(lines, sat, epoch):
    for i, line in enumerate(lines):
        if line.startswith(sat) and line[4:23] == epoch:
            vals = [num(line[23 + 19 * k:42 + 19 * k]) for k in range(3)]
            j = i + 1
            while j < len(lines) and lines[j].startswith("    "):
                vals += [num(lines[j][4 + 19 * k:23 + 19 * k]) for k in range(4)]
                j += 1
            return vals
    raise SystemExit("record not found: %s %s" % (sat, epoch))


def kepler(v, system, tk, geo):
    gm, we = CONST[system]
    crs, dn, m0 = v[4], v[5], v[6]
    cuc, e, cus, sqa = v[7], v[8], v[9], v[10]
    toe, cic, om0, cis = v[11], v[12], v[13], v[14]
    i0, crc, w, omd = v[15], v[16], v[17], v[18]
    idot = v[19]
    a = sqa * sqa
    n = math.sqrt(gm / a ** 3) + dn
    m = m0 + n * tk
    ecc_anom = m
    for _ in range(200):
        ecc_anom = m + e * math.sin(ecc_anom)
    nu = math.atan2(math.sqrt(1 - e * e) * math.sin(ecc_anom), math.cos(ecc_anom) - e)
    phi = nu + w
    u = phi + cus * math.sin(2 * phi) + cuc * math.cos(2 * phi)
    r = a * (1 - e * math.cos(ecc_anom)) + crs * math.sin(2 * phi) + crc * math.cos(2 * phi)
    inc = i0 + idot * tk + cis * math.sin(2 * phi) + cic * math.cos(2 * phi)
    xo, yo = r * math.cos(u), r * math.sin(u)
    if not geo:
        om = om0 + (omd - we) * tk - we * toe
        return (xo * math.cos(om) - yo * math.cos(inc) * math.sin(om),
                xo * math.sin(om) + yo * math.cos(inc) * math.cos(om),
                yo * math.sin(inc))
    om = om0 + omd * tk - we * toe
    g = [xo * math.cos(om) - yo * math.cos(inc) * math.sin(om),
         xo * math.sin(om) + yo * math.cos(inc) * math.cos(om),
         yo * math.sin(inc)]
    f = math.radians(-5.0)
    rx = [[1, 0, 0], [0, math.cos(f), math.sin(f)], [0, -math.sin(f), math.cos(f)]]
    z = we * tk
    rz = [[math.cos(z), math.sin(z), 0], [-math.sin(z), math.cos(z), 0], [0, 0, 1]]
    m = [[sum(rz[i][k] * rx[k][j] for k in range(3)) for j in range(3)] for i in range(3)]
    return tuple(sum(m[i][j] * g[j] for j in range(3)) for i in range(3))


def glonass(v, dt):
    mu, ae, j2, we = 398600.44, 6378.136, 1082625.75e-9, 7.292115e-5
    x, y, z = v[3], v[7], v[11]
    vx, vy, vz = v[4], v[8], v[12]
    acc = (v[5], v[9], v[13])
    # Absolute frame coinciding with PZ-90 at the epoch.
    state = [x, y, z, vx - we * y, vy + we * x, vz]

    def deriv(t, s):
        px, py, pz = s[0], s[1], s[2]
        r = math.sqrt(px * px + py * py + pz * pz)
        k = 1.5 * j2 * mu * ae * ae / r ** 5
        q = 5 * pz * pz / (r * r)
        th = we * t
        # Broadcast acceleration given in the rotating frame, turned into the absolute one.
        ax = acc[0] * math.cos(th) - acc[1] * math.sin(th)
        ay = acc[0] * math.sin(th) + acc[1] * math.cos(th)
        return [s[3], s[4], s[5],
                -mu * px / r ** 3 - k * px * (1 - q) + ax,
                -mu * py / r ** 3 - k * py * (1 - q) + ay,
                -mu * pz / r ** 3 - k * pz * (3 - q) + acc[2]]

    h = 0.25
    steps = int(round(abs(dt) / h))
    h = dt / steps
    t = 0.0
    for _ in range(steps):
        k1 = deriv(t, state)
        k2 = deriv(t + h / 2, [s + h / 2 * d for s, d in zip(state, k1)])
        k3 = deriv(t + h / 2, [s + h / 2 * d for s, d in zip(state, k2)])
        k4 = deriv(t + h, [s + h * d for s, d in zip(state, k3)])
        state = [s + h / 6 * (a + 2 * b + 2 * c + d)
                 for s, a, b, c, d in zip(state, k1, k2, k3, k4)]
        t += h
    th = we * dt
    xa, ya, za = state[0], state[1], state[2]
    return (1000 * (xa * math.cos(th) + ya * math.sin(th)),
            1000 * (-xa * math.sin(th) + ya * math.cos(th)),
            1000 * za)


def main():
    lines = open(sys.argv[1]).read().splitlines()
    for sat, epoch, dt in CASES:
        v = find_record(lines, sat, epoch)
        if sat[0] == "R":
            pos = glonass(v, dt)
        else:
            prn = int(sat[1:])
            geo = sat[0] == "C" and (prn <= 5 or 59 <= prn <= 63)
            pos = kepler(v, sat[0], dt, geo)
        print("%s %s %+.1f %.4f %.4f %.4f" % (sat, epoch, dt, pos[0], pos[1], pos[2]))


main()
