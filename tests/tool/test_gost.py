"""qal gost, against OpenSSL's GOST engine in both directions."""

import os
import random
import re
import stat

import program
from curves import PrimeCurve

CURVES = ["cryptopro-a", "cryptopro-b", "cryptopro-c", "cryptopro-xcha", "cryptopro-xchb", "test"]
ENGINE_SETS = {
    "cryptopro-a": "A",
    "cryptopro-b": "B",
    "cryptopro-c": "C",
    "cryptopro-xcha": "XA",
    "cryptopro-xchb": "XB",
    "test": "0",
}
HASHES = {"gost94": ("gost2001", "md_gost94"), "streebog-256": ("gost2012_256", "md_gost12_256")}

# The worked example of GOST R 34.10-2001 (RFC 5832, section 7)
EXAMPLE = """# the example of the standard
p = 8000000000000000000000000000000000000000000000000000000000000431
a = 7
b = 5fbff498aa938ce739b8e022fbafef40563f6e6a3472fc2a514c0ce9dae23b7e  # 256 bits

q = 8000000000000000000000000000000150FE8A1892976154C59CFC193ACCF5B3
x=2
y = 8e2a8a0e65147d4bd6316030e16d19c85c97f0a9ca267122b96abbcea7e8fc8
"""
EXAMPLE_KEY = "7a929ade789bb9be10ed359dd39a72c11b60961f49397eee1d19ce9891ec3b28"
EXAMPLE_PUBKEY = (
    "7f2b49e270db6d90d8595bec458b50c58585ba1d4e9b788f6689dbd8e56fd80b"
    "26f1b489d6701dd185c8413a977b3cbbaf64d1c593d26627dffb101a87ff77da"
)
UKM = "0123456789abcdef"


class Domain:
    """Parameters: a curve as a model, an order, a base point."""

    def __init__(self, p, a, b, q, x, y):
        self.curve, self.q, self.base = PrimeCurve(p, a, b), q, (x, y)

    def text(self):
        values = self.curve.p, self.curve.a, self.curve.b, self.q, *self.base
        return "".join(f"{name} = {value:x}\n" for name, value in zip("pabqxy", values))


def point_text(point):
    return "{:064x}{:064x}".format(*(point or (0, 0)))


# The parameter sets of RFC 4357, section 11.4, and the example
NAMED = {
    "cryptopro-a": Domain(
        2**256 - 617, 2**256 - 620, 0xA6,
        0xFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF6C611070995AD10045841B09B761B893,
        1, 0x8D91E471E0989CDA27DF505A453F2B7635294F2DDF23E3B122ACC99C9E9F1E14,
    ),
    "cryptopro-b": Domain(
        2**255 + 3225, 2**255 + 3222, 0x3E1AF419A269A5F866A7D3C25C3DF80AE979259373FF2B182F49D4CE7E1BBC8B,
        0x800000000000000000000000000000015F700CFFF1A624E5E497161BCC8A198F,
        1, 0x3FA8124359F96680B83D1C3EB2C070E5C545C9858D03ECFB744BF8D717717EFC,
    ),
    "cryptopro-c": Domain(
        0x9B9F605F5A858107AB1EC85E6B41C8AACF846E86789051D37998F7B9022D759B,
        0x9B9F605F5A858107AB1EC85E6B41C8AACF846E86789051D37998F7B9022D7598, 0x805A,
        0x9B9F605F5A858107AB1EC85E6B41C8AA582CA3511EDDFB74F02F3A6598980BB9,
        0, 0x41ECE55743711A8C3CBF3783CD08C0EE4D4DC440D4641A8F366E550DFDB3BB67,
    ),
    "test": Domain(*(
        int(re.search(rf"^{name} *= *([0-9a-fA-F]+)", EXAMPLE, re.M)[1], 16) for name in "pabqxy"
    )),
}  # fmt: skip
NAMED |= {"cryptopro-xcha": NAMED["cryptopro-a"], "cryptopro-xchb": NAMED["cryptopro-c"]}

# The set A for 256 bits of RFC 7836, appendix A.2, whose cofactor is 4
COFACTOR_4 = Domain(
    2**256 - 617,
    0xC2173F1513981673AF4892C23035A27CE25E2013BF95AA33B22C656F277E7335,
    0x295F9BAE7428ED9CCC20E7C359A9D41A22FCCD9108E17BF7BA9337A6F8AE9513,
    0x400000000000000000000000000000000FD8CDDFC87B6635C115AF556C360C67,
    0x91E38443A5E82C0D880923425712B2BB658B9196932E02C78B2582FE742DAA28,
    0x32879423AB1A0375895786C4BB46E9565FDE0B5344766740AF268ADB32322E5C,
)


def point_of_order_4():
    curve = COFACTOR_4.curve
    for x in range(2, 100):
        square = (x**3 + curve.a * x + curve.b) % curve.p
        y = pow(square, (curve.p + 1) // 4, curve.p)
        point = curve.multiply(COFACTOR_4.q, (x, y)) if y * y % curve.p == square else None
        if curve.add(point, point) is not None:
            return point


class GostTest(program.ProgramTest):
    def gost(self, *arguments, **options):
        return self.qal("gost", *arguments, **options)

    def key_pair(self, *arguments):
        """Files with a new key pair."""
        self.gost("genkey", *arguments, "--force", "-o", "key")
        pem = ["--pem"] if "--pem" in arguments else []
        others = [a for a in arguments if a != "--pem"] if not pem else []
        self.gost("pubkey", "--key-file", "key", *others, *pem, "-o", "pubkey")

    def sign(self, *arguments, status=0):
        return self.gost("sign", "--key-file", "key", "-o", "signature", *arguments, status=status)

    def verify(self, *arguments, status=0):
        return self.gost(
            "verify", "--pubkey-file", "pubkey", "--signature-file", "signature", *arguments,
            status=status,
        )

    def engine(self, *command, **options):
        return self.run_peer("openssl", command[0], "-engine", "gost", *command[1:], **options)


class WithEngine(GostTest):
    def test_our_keys_and_signatures_there(self):
        for curve in CURVES:
            for name, (_, md) in HASHES.items():
                with self.subTest(curve=curve, hash=name):
                    self.key_pair("--pem", "--curve", curve, "-a", name)
                    public = self.engine("pkey", "-in", "key", "-pubout")
                    with open("pubkey", "rb") as file:
                        self.assertEqual(file.read(), public)
                    # Not an empty one: the engine's GOST R 34.11-94 of it is not the published value.
                    self.write("text", os.urandom(random.randrange(1, 1000)))
                    self.sign("text")
                    self.engine("dgst", "-" + md, "-verify", "pubkey", "-signature", "signature", "text")

    def test_their_keys_and_signatures_here(self):
        for curve in CURVES:
            for name, (algorithm, md) in HASHES.items():
                with self.subTest(curve=curve, hash=name):
                    self.engine(
                        "genpkey", "-algorithm", algorithm, "-pkeyopt",
                        "paramset:" + ENGINE_SETS[curve], "-out", "key",
                    )
                    public = self.engine("pkey", "-in", "key", "-pubout")
                    self.gost("pubkey", "--key-file", "key", "--pem", "-o", "pubkey")
                    with open("pubkey", "rb") as file:
                        self.assertEqual(file.read(), public)
                    self.write("text", os.urandom(random.randrange(1, 1000)))
                    self.engine("dgst", "-" + md, "-sign", "key", "-out", "signature", "text")
                    self.verify("text")
                    # And by options alone, with numbers.
                    text = self.engine("pkey", "-in", "key", "-noout", "-text").decode()
                    numbers = re.findall(r"\b([0-9A-F]{10,64})\b", text)
                    self.assertEqual(len(numbers), 3, text)
                    d, x, y = (number.rjust(64, "0") for number in numbers)
                    self.write("key", d.encode())
                    self.write("pubkey", (x + y + "\n").encode())
                    derived = self.gost("pubkey", "--key-file", "key", "--curve", curve).stdout
                    self.assertEqual(derived.decode(), (x + y).lower() + "\n")
                    self.verify("--curve", curve, "-a", name, "text")


class Alone(GostTest):
    def test_signatures_hold_for_their_file_alone(self):
        self.write("text", b"text")
        self.write("other", b"other")
        for arguments in ([], ["--pem"]):
            self.key_pair(*arguments)
            self.sign("text")
            self.assertEqual(os.path.getsize("signature"), 64)
            self.assertEqual(self.verify("text").stdout, b"text: OK\n")
            self.assertEqual(self.verify("other", status=1).stdout, b"other: FAILED\n")
            # Standard input, and another nonce each time.
            first = self.gost("sign", "--key-file", "key", stdin=b"text").stdout
            second = self.gost("sign", "--key-file", "key", "-", stdin=b"text").stdout
            self.assertNotEqual(first, second)
            self.write("signature", first)
            self.verify("text")
            self.write("signature", bytes(64))
            self.verify("text", status=1)

    def test_example_of_the_standard(self):
        self.write("curve", EXAMPLE.encode())
        self.write("key", EXAMPLE_KEY.encode())
        self.write("pubkey", EXAMPLE_PUBKEY.encode())
        for curve in (["--curve-file", "curve"], ["--curve", "test"]):
            derived = self.gost("pubkey", "--key-file", "key", *curve).stdout
            self.assertEqual(derived.decode(), EXAMPLE_PUBKEY + "\n")
            self.write("text", b"text")
            self.sign("text", *curve)
            self.verify("text", *curve)
            self.verify("text", status=1)  # the default set, on which the key is no point
            self.gost("genkey", *curve)

    def test_both_sides_agree(self):
        for curve in CURVES:
            for pem in ([], ["--pem"]):
                self.key_pair("--curve", curve, *pem)
                os.rename("key", "our-key")
                os.rename("pubkey", "our-pubkey")
                self.key_pair("--curve", curve)
                keks = [
                    self.gost(
                        "kek", "--curve", curve, "--key-file", key, "--pubkey-file", pubkey, "--ukm", ukm
                    ).stdout
                    for key, pubkey in (("our-key", "pubkey"), ("key", "our-pubkey"))
                    for ukm in (UKM, "0000000000000001")
                ]
                self.assertEqual(keks[0], keks[2])
                self.assertEqual(keks[1], keks[3])
                self.assertNotEqual(keks[0], keks[1])
                self.assertRegex(keks[0], rb"^[0-9a-f]{64}\n$")

    def test_secrets_are_for_the_owner(self):
        os.umask(0)
        for pem in ([], ["--pem"]):
            self.gost("genkey", *pem, "--force", "-o", "key")
            self.assertEqual(stat.S_IMODE(os.stat("key").st_mode), 0o600)
        self.gost("pubkey", "--key-file", "key", "--pem", "-o", "pubkey")
        self.assertEqual(stat.S_IMODE(os.stat("pubkey").st_mode), 0o666)
        self.gost(
            "kek", "--key-file", "key", "--pubkey-file", "pubkey", "--ukm", UKM, "-o", "kek"
        )
        self.assertEqual(stat.S_IMODE(os.stat("kek").st_mode), 0o600)

    def test_drawn_keys_differ_and_are_in_range(self):
        for curve in ("cryptopro-a", "cryptopro-b"):
            keys = {self.gost("genkey", "--curve", curve).stdout for _ in range(20)}
            self.assertEqual(len(keys), 20)
            for key in keys:
                self.assertRegex(key, rb"^[0-9a-f]{64}\n$")
                self.write("key", key)
                self.gost("pubkey", "--curve", curve, "--key-file", "key")


class Mistakes(GostTest):
    def complaint(self, *arguments, status=1):
        return self.gost(*arguments, status=status).stderr.decode()

    def test_keys(self):
        self.write("text", b"text")
        self.key_pair("--pem", "--curve", "cryptopro-b")
        with open("key") as file:
            good = file.read()
        for bad in (
            b"",
            b"12",
            b"x" * 64,
            b"0" * 66,
            good.replace("PRIVATE KEY-----", "RSA KEY-----").encode(),
            good.replace("-----END", "").encode(),
            good.replace("M", "*", 1).encode(),
            good.replace("\n-----END", "AAAA\n-----END").encode(),
            ("-----BEGIN PRIVATE KEY-----\nMAA=\n-----END PRIVATE KEY-----\n").encode(),
        ):
            self.write("bad", bad)
            complaint = self.complaint("pubkey", "--key-file", "bad")
            self.assertTrue(complaint.startswith("qal: key file bad: "), complaint)
            self.assertEqual(complaint.count("\n"), 1)
            complaint = self.complaint(
                "verify", "--pubkey-file", "bad", "--signature-file", "text", "text"
            )
            self.assertTrue(complaint.startswith("qal: bad: "), complaint)
        for d in ("0" * 64, "f" * 64):
            self.write("bad", d.encode())
            for command in (["pubkey"], ["sign", "text"]):
                self.assertIn("out of range", self.complaint(*command, "--key-file", "bad"))
            self.assertIn(
                "out of range",
                self.complaint("kek", "--key-file", "bad", "--pubkey-file", "pubkey", "--ukm", UKM),
            )
        self.assertIn("No such file", self.complaint("pubkey", "--key-file", "missing"))
        # Keys say what they are for.
        other = self.complaint("pubkey", "--key-file", "key", "--curve", "cryptopro-a")
        self.assertIn("the key is for cryptopro-b", other)
        other = self.complaint("sign", "--key-file", "key", "-a", "streebog-256", "text")
        self.assertIn("the key is for gost94", other)
        self.write("curve", EXAMPLE.encode())
        other = self.complaint("pubkey", "--key-file", "key", "--curve-file", "curve")
        self.assertIn("the key is for cryptopro-b", other)
        # No point of the curve
        self.write("pubkey", b"01" * 64)
        self.write("signature", bytes(64))
        self.assertIn("not a point", self.verify("text", status=1).stderr.decode())
        self.assertIn(
            "not a point",
            self.complaint("kek", "--key-file", "key", "--pubkey-file", "pubkey", "--ukm", UKM),
        )

    def test_another_algorithms_key(self):
        self.write("rsa", self.run_peer("openssl", "genrsa", "1024"))
        self.assertIn("not", self.complaint("pubkey", "--key-file", "rsa"))
        self.engine("genpkey", "-algorithm", "gost2012_512", "-pkeyopt", "paramset:A", "-out", "long")
        self.assertIn("not a GOST key of 256 bits", self.complaint("pubkey", "--key-file", "long"))
        self.engine(
            "genpkey", "-algorithm", "gost2012_256", "-pkeyopt", "paramset:TCA", "-out", "edwards"
        )
        self.assertIn("unknown parameter set", self.complaint("pubkey", "--key-file", "edwards"))

    def test_signatures(self):
        self.write("text", b"text")
        self.key_pair()
        for size in (0, 63, 65):
            self.write("signature", bytes(size))
            self.assertIn("not 64 bytes", self.verify("text", status=1).stderr.decode())

    def test_curve_files(self):
        lines = EXAMPLE.splitlines()
        for bad, reason in (
            ("", "no p"),
            ("\n".join(lines[:-1]), "no y"),
            (EXAMPLE + "p = 1\n", "line 9"),
            (EXAMPLE.replace("a = 7", "a = 7g"), "line 3"),
            (EXAMPLE.replace("a = 7", "c = 7"), "line 3"),
            (EXAMPLE.replace("a = 7", "a 7"), "line 3"),
            (EXAMPLE.replace("a = 7", "a = " + "1" * 65), "line 3"),
            (EXAMPLE.replace("a = 7", "a = 0"), "p, a or b"),
            (EXAMPLE.replace("x=2", "x=3"), "not on the curve"),
            (EXAMPLE.replace("q = 8", "q = 0"), "q is not possible"),
        ):
            self.write("curve", bad.encode())
            complaint = self.complaint("genkey", "--curve-file", "curve")
            self.assertTrue(complaint.startswith("qal: curve: "), complaint)
            self.assertIn(reason, complaint)

    def test_names_in_messages_are_quoted(self):
        name, shown = "a b\nc", "qal: 'a b'$'\\n''c': "
        self.write(name, b"bad")
        self.key_pair()
        for arguments in (
            ["verify", "--pubkey-file", name, "--signature-file", name, "key"],
            ["verify", "--pubkey-file", "pubkey", "--signature-file", name, "key"],
            ["genkey", "--curve-file", name],
        ):
            complaint = self.complaint(*arguments)
            self.assertTrue(complaint.startswith(shown), complaint)

    def test_command_lines(self):
        self.key_pair()
        for arguments in (
            [],
            ["genkey", "--curve", "nist"],
            ["genkey", "--curve", "test", "--curve-file", "curve"],
            ["genkey", "--curve-file", "curve", "--pem"],
            ["genkey", "-a", "streebog-512"],
            ["pubkey"],
            ["sign"],
            ["verify", "--pubkey-file", "pubkey"],
            ["kek", "--key-file", "key", "--pubkey-file", "pubkey"],
            ["kek", "--key-file", "key", "--pubkey-file", "pubkey", "--ukm", "12"],
            ["kek", "--key-file", "key", "--pubkey-file", "pubkey", "--ukm", "0" * 16],
        ):
            self.gost(*arguments, status=2)


class PublicKeys(GostTest):
    def curve_options(self, name):
        """Those of a named curve, or of the one with a cofactor."""
        if name in NAMED:
            return NAMED[name], ["--curve", name]
        self.write("curve", COFACTOR_4.text().encode())
        return COFACTOR_4, ["--curve-file", "curve"]

    def digest(self, text):
        """As the number that is signed."""
        line = self.qal("digest", "-a", "gost94", stdin=text).stdout.decode()
        return int.from_bytes(bytes.fromhex(line.split()[0]), "little")

    def kek(self, curve, key, point, status=0):
        self.write("key", f"{key:064x}".encode())
        self.write("pubkey", point_text(point).encode())
        return self.gost("kek", *curve, "--key-file", "key", "--pubkey-file", "pubkey",
                         "--ukm", UKM, status=status)  # fmt: skip

    def refuse(self, curve, point, reason, signature=bytes(64)):
        self.write("text", b"text")
        self.write("signature", signature)
        self.write("pubkey", point_text(point).encode())
        verification = self.verify(*curve, "text", status=1)
        for done in verification, self.kek(curve, 3, point, status=1):
            self.assertEqual(done.stderr.decode(), f"qal: pubkey: {reason}\n")
            self.assertEqual(done.stdout, b"")

    def test_agreed_keys(self):
        for name in [*CURVES, "with a cofactor"]:
            with self.subTest(curve=name):
                domain, curve = self.curve_options(name)
                for d in random.randrange(1, domain.q), domain.q - 1:
                    peer = domain.curve.multiply(random.randrange(1, domain.q), domain.base)
                    if d >= domain.curve.p:
                        continue  # the agreement's bound
                    shared = domain.curve.multiply(d * int(UKM, 16), peer)
                    hashed = b"".join(
                        n.to_bytes((n.bit_length() + 7) // 8, "big").ljust(32, b"\0") for n in shared
                    )
                    expected = self.qal("digest", "-a", "gost94", stdin=hashed).stdout.split()[0]
                    self.assertEqual(self.kek(curve, d, peer).stdout.split()[0], expected)

    def test_forgeries_with_points_of_small_order(self):
        # With a key T of order t, any k gives a signature as long as t divides the factor of T,
        # -r / e modulo q.
        four = point_of_order_4()
        two = COFACTOR_4.curve.add(four, four)
        self.assertEqual(two[1], 0)
        e = self.digest(b"text")
        for name in [*CURVES, "with a cofactor"]:
            domain, curve = self.curve_options(name)
            for order, key in ((1, None), (2, two), (4, four)):
                if name in NAMED and key is not None:
                    continue
                with self.subTest(curve=name, order=order):
                    k, r = 0, 0
                    while r == 0 or -r * pow(e, -1, domain.q) % domain.q % order:
                        k += 1
                        r = domain.curve.multiply(k, domain.base)[0] % domain.q
                    signature = (k * e % domain.q).to_bytes(32, "big") + r.to_bytes(32, "big")
                    reason = "the point at infinity" if key is None else "not a multiple of the base point"
                    self.refuse(curve, key, reason, signature)

    def test_points_of_small_order_added(self):
        domain, curve = self.curve_options("with a cofactor")
        four = point_of_order_4()
        Q = domain.curve.multiply(random.randrange(1, domain.q), domain.base)
        for i in range(1, 4):
            bad = domain.curve.add(Q, domain.curve.multiply(i, four))
            self.assertTrue(domain.curve.contains(*bad))
            self.refuse(curve, bad, "not a multiple of the base point")
        self.kek(curve, 3, Q)

    def test_no_points(self):
        for name in [*CURVES, "with a cofactor"]:
            with self.subTest(curve=name):
                domain, curve = self.curve_options(name)
                p, (x, y) = domain.curve.p, domain.curve.multiply(5, domain.base)
                # Of another curve, of the twist, and coordinates that are not below p
                twist = next(
                    x for x in range(2, 100)
                    if pow(x**3 + domain.curve.a * x + domain.curve.b, p // 2, p) == p - 1
                )  # fmt: skip
                bad = [(x, y ^ 1), (y, x), (twist, 1), (0, 1), (p, p)]
                if domain.base[0] + p < 2**256:
                    bad.append((domain.base[0] + p, domain.base[1]))
                bad += [(x, y + p)] if y + p < 2**256 else []
                for point in bad:
                    self.refuse(curve, point, "not a point of the curve")

    def test_private_keys_above_the_order(self):
        domain, curve = self.curve_options("cryptopro-a")
        peer = domain.curve.multiply(7, domain.base)
        for d in domain.q, domain.q + 1, domain.curve.p - 1, domain.curve.p, 0:
            done = self.kek(curve, d, peer, status=1)
            self.assertIn(b"out of range", done.stderr)
            self.assertEqual(done.stdout, b"")


class CurveFiles(GostTest):
    def test_sound_ones(self):
        self.write("text", b"text")
        for domain in *NAMED.values(), COFACTOR_4:
            self.write("curve", domain.text().encode())
            curve = ["--curve-file", "curve"]
            self.key_pair(*curve)
            self.sign(*curve, "text")
            self.verify(*curve, "text")

    def refuse(self, domain, reason):
        self.write("curve", domain.text().encode())
        done = self.gost("genkey", "--curve-file", "curve", status=1)
        self.assertEqual(done.stderr.decode(), f"qal: curve: {reason}\n")
        self.assertEqual(done.stdout, b"")

    def through(self, p, a, q, x, y):
        """A domain whose curve has the point."""
        return Domain(p, a, (y * y - x**3 - a * x) % p, q, x, y)

    # Products that pass Miller and Rabin's test for many bases, and Fermat's for almost all
    COMPOSITES = (
        0x9837F0518DB8A8000000000000000B73 * 0x1306FE0A31B71500000000000000016E5,
        0xB504F333F9DC7D1470BA2DE78DB4B2272E971971FC30DDAA551EC5B1DADA83A9,
    )

    def test_composite_numbers(self):
        q = NAMED["test"].q
        for n in *self.COMPOSITES, 3 * (2**254 + 1):
            self.refuse(self.through(n, 7, q, 2, 3), "p is not prime")
            self.refuse(self.through(NAMED["test"].curve.p, 7, n, 2, 3), "q is not prime")
        # A multiple of the order
        curve = COFACTOR_4.curve
        double = Domain(curve.p, curve.a, curve.b, 2 * COFACTOR_4.q, *COFACTOR_4.base)
        self.assertIsNone(curve.multiply(double.q, double.base))
        self.refuse(double, "q is not prime")

    def test_an_anomalous_curve(self):
        # By complex multiplication: 4 p = 1 + 11 v^2, and the invariant is -2^15.
        p = 0xC00000000000000000000000000002272D093621B941363BCB9DBB4C205B3CA5
        a = 0xB661D7276BD0812FF8669709062CA7543BE0DA9A9287168B7126376089200C00
        y = 0x3651F81C1879D49D95FED494613D72D07028AFEA57AF308558D5FB45AE3C7537
        domain = self.through(p, a, p, 1, y)
        self.assertIsNone(domain.curve.multiply(p, domain.base))
        self.refuse(domain, "q equals p")

    def test_embedding_degrees(self):
        # Supersingular, with the invariant -2^15: p is inert in the field of the square root of -11,
        # and the curve has p + 1 points.
        p = 2**255 + 0xAAD5
        a = 0x17BF6803CCB47B7CE9AD5BAA82232585764371838FE933C51B1285EFDA0112DC
        supersingular = self.through(
            p, a, (p + 1) // 2,
            0x3239F1C05B30EB93B5E84097FC334B84831652A4557DDCDA7A89BC8E7C705A05,
            0x56FE753C5CD1D0B8F14D7DBA8E125B6A517B3F096535C0E2BF36753D48E056A8,
        )  # fmt: skip
        self.assertIsNone(supersingular.curve.multiply(supersingular.q, supersingular.base))
        self.refuse(supersingular, "a power p^t with t < 32 is 1 modulo q")
        # The last degree that is refused, and the first that is not
        p31 = 0x9A489113D89C244030C9512B603020F01C7FF99CF27CDA8AD1D3B5E0F0940E77
        q31 = 2**254 + 0x67D7
        self.assertEqual([t for t in range(1, 33) if pow(p31, t, q31) == 1], [31])
        self.refuse(self.through(p31, 7, q31, 2, 3), "a power p^t with t < 32 is 1 modulo q")
        p32 = 0xCAFB9EED2ABACA965A4BAC1677D6D10BBAA60A05784FD6C6DD269220272637EF
        q32 = 2**254 + 0x9F81
        self.assertEqual([t for t in range(1, 33) if pow(p32, t, q32) == 1], [32])
        self.refuse(self.through(p32, 7, q32, 2, 3), "(x, y) is not a point of order q")

    def test_a_singular_curve(self):
        # y^2 = (x - c)^2 (x + 2 c)
        for named in NAMED.values():
            p, c, s = named.curve.p, 5, 9
            x = s * s - 2 * c
            domain = Domain(p, -3 * c * c % p, 2 * c**3, named.q, x, s * (x - c))
            self.assertTrue(domain.curve.contains(*domain.base))
            self.refuse(domain, "4 a^3 + 27 b^2 is zero")

    def test_base_points_of_other_orders(self):
        reason = "(x, y) is not a point of order q"
        curve, q = COFACTOR_4.curve, COFACTOR_4.q
        four = point_of_order_4()
        for point in (0, 0), four, curve.add(four, four), curve.add(four, COFACTOR_4.base):
            self.refuse(Domain(curve.p, curve.a, curve.b, q, *point), reason)
        example, other = NAMED["test"], NAMED["cryptopro-a"].q
        self.refuse(
            Domain(example.curve.p, example.curve.a, example.curve.b, other, *example.base), reason
        )


if __name__ == "__main__":
    program.main()
