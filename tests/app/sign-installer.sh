#!/usr/bin/env bash
# Makes the installers the end-to-end tests serve: a copy signed with a certificate made here and now,
# an unsigned copy, a signed copy with one byte changed after signing, and a copy signed by another
# certificate; key/thumbprint.txt holds the first certificate's SHA-1 thumbprint as openssl reads it.
#   sign-installer.sh INSTALLER.exe OUTDIR
#     ->  OUTDIR/{signed,unsigned,tampered,othersigner}/vostInstall.exe, OUTDIR/key/thumbprint.txt
set -euo pipefail
in=$1
out=$2
rm -rf "$out"
mkdir -p "$out/key" "$out/otherkey" "$out/signed" "$out/unsigned" "$out/tampered" "$out/othersigner"
# The certificate is self-made and trusted by nobody: Wine's WinVerifyTrust accepts the signature because it
# does not check the root of trust, while Windows would refuse this installer. Release installers need a
# code-signing certificate from a trusted issuer.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Korvane Test Signer" \
  -addext "extendedKeyUsage=codeSigning" -keyout "$out/key/key.pem" -out "$out/key/cert.pem" 2>/dev/null
osslsigncode sign -certs "$out/key/cert.pem" -key "$out/key/key.pem" -n "vostInstall" \
  -in "$in" -out "$out/signed/vostInstall.exe" >/dev/null
openssl x509 -in "$out/key/cert.pem" -noout -fingerprint -sha1 | sed 's/.*=//; s/://g' >"$out/key/thumbprint.txt"
# Another certificate under the same name: only the certificate itself tells the two signers apart.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Korvane Test Signer" \
  -addext "extendedKeyUsage=codeSigning" -keyout "$out/otherkey/key.pem" -out "$out/otherkey/cert.pem" 2>/dev/null
osslsigncode sign -certs "$out/otherkey/cert.pem" -key "$out/otherkey/key.pem" -n "vostInstall" \
  -in "$in" -out "$out/othersigner/vostInstall.exe" >/dev/null
cp "$in" "$out/unsigned/vostInstall.exe"
cp "$out/signed/vostInstall.exe" "$out/tampered/vostInstall.exe"
# A byte inside the code, which the signature's digest covers.
printf '\x90' | dd of="$out/tampered/vostInstall.exe" bs=1 seek=1100 conv=notrunc 2>/dev/null
cmp -s "$out/signed/vostInstall.exe" "$out/tampered/vostInstall.exe" && { echo "tampering changed nothing" >&2; exit 1; }
osslsigncode verify -CAfile "$out/key/cert.pem" -in "$out/signed/vostInstall.exe" >/dev/null
echo "signed installers in $out"
