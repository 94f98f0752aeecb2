#!/bin/sh
# Test certificates in folder $1, RSA 2048 with SHA-256: the test CA (ca.pem) and a
# second CA (otherca.pem); "https" is the test CA's certificate for 127.0.0.1 and
# localhost, "wronghost" the test CA's for another name only, "rogue" the other
# CA's for 127.0.0.1 and localhost. Each NAME.pem has its key in NAME.key.
set -e
cd "$1"
ca() {
  openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -nodes -subj "/CN=$1" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout "$2.key" -out "$2.pem"
}
server() {
  openssl req -newkey rsa:2048 -sha256 -nodes -subj "/CN=$2" -keyout "$1.key" -out "$1.csr"
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$3" > "$1.ext"
  openssl x509 -req -sha256 -days 2 -in "$1.csr" -CA "$4.pem" -CAkey "$4.key" -CAcreateserial \
    -extfile "$1.ext" -out "$1.pem"
}
ca "Catapax Test CA" ca
ca "Catapax Other CA" otherca
server https 127.0.0.1 "IP:127.0.0.1,DNS:localhost" ca
server wronghost other.invalid "DNS:other.invalid" ca
server rogue 127.0.0.1 "IP:127.0.0.1,DNS:localhost" otherca
