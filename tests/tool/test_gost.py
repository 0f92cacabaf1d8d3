"""qal gost, against OpenSSL's GOST engine in both directions."""

import os
import random
import re
import stat

import program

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


class GostTest(program.ProgramTest):
    def gost(self, *arguments, **options):
        return self.qal("gost", *arguments, **options)

    def key_pair(self, *arguments):
        """Files with a new key pair."""
        self.gost("genkey", *arguments, "-o", "key")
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
            self.gost("genkey", *pem, "-o", "key")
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

    def test_useless_parameters_end(self):
        infinity = EXAMPLE.replace("x=2", "x=0")
        infinity = re.sub("y = .*", "y = 0", infinity)
        self.write("curve", infinity.encode())
        self.write("key", EXAMPLE_KEY.encode())
        complaint = self.gost(
            "sign", "--key-file", "key", "--curve-file", "curve", stdin=b"text", status=1
        ).stderr
        self.assertIn(b"of no use", complaint)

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


if __name__ == "__main__":
    program.main()
