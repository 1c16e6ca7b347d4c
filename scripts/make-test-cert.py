#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# A self-signed certificate for "localhost" for the test XMPP servers, made with Debian's
# python3-cryptography so the tests need no openssl tool.
#
#   make-test-cert.py DIR   writes DIR/localhost.key, DIR/localhost.crt, DIR/localhost.pem (key
#                           and certificate in one, as ejabberd takes them) and DIR/fingerprint
#                           (SHA-256 as colon-separated upper-case hex, the form of trusted_cert)
#
# A certificate already in DIR is kept, so that a server started again in the same folder is the
# same server to its clients; remove DIR/localhost.crt for a new one.
import datetime
import os
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID

d = sys.argv[1]
names = ("localhost.key", "localhost.crt", "localhost.pem", "fingerprint")
if all(os.path.exists(os.path.join(d, n)) for n in names):
    sys.exit(0)
key = ec.generate_private_key(ec.SECP256R1())
name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "localhost")])
now = datetime.datetime.utcnow()
cert = (x509.CertificateBuilder().subject_name(name).issuer_name(name)
        .public_key(key.public_key()).serial_number(x509.random_serial_number())
        .not_valid_before(now - datetime.timedelta(days=1))
        .not_valid_after(now + datetime.timedelta(days=30))
        .add_extension(x509.SubjectAlternativeName([x509.DNSName("localhost")]), critical=False)
        .sign(key, hashes.SHA256()))
key_pem = key.private_bytes(serialization.Encoding.PEM,
                            serialization.PrivateFormat.TraditionalOpenSSL,
                            serialization.NoEncryption())
cert_pem = cert.public_bytes(serialization.Encoding.PEM)
for file, data in (("localhost.key", key_pem), ("localhost.crt", cert_pem),
                   ("localhost.pem", key_pem + cert_pem)):
    path = os.path.join(d, file)
    with open(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "wb") as f:
        f.write(data)
fp = cert.fingerprint(hashes.SHA256()).hex().upper()
with open(os.path.join(d, "fingerprint"), "w") as f:
    f.write(":".join(fp[i:i + 2] for i in range(0, len(fp), 2)) + "\n")
