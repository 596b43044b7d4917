// The Go peer of the interop run: Go's own crypto/tls and crypto/mlkem,
// driven from the command line. Only the standard library is used, so the
// build needs no module download.
//
//	peer tls-client <addr> <ca.pem> <groups>     GET / and print the reply
//	peer tls-server <port> <cert.pem> <key.pem> <groups>   echo one line
//	peer mlkem-keygen <768|1024> <pub.der> <priv.der>
//	peer mlkem-encap <pub.der> <ct> <ss>
//	peer mlkem-decap <priv.der> <ct> <ss>
//
// <groups> is a comma-separated list of X25519MLKEM768 and X25519. The
// server takes the first group of its list that the client supports and
// asks again (HelloRetryRequest) when the client sent no share for it.
package main

import (
	"bufio"
	"crypto/mlkem"
	"crypto/tls"
	"crypto/x509"
	"crypto/x509/pkix"
	"encoding/asn1"
	"errors"
	"fmt"
	"io"
	"net"
	"os"
	"strings"
	"time"
)

const timeout = 20 * time.Second

var oids = map[int]asn1.ObjectIdentifier{
	768:  {2, 16, 840, 1, 101, 3, 4, 4, 2},
	1024: {2, 16, 840, 1, 101, 3, 4, 4, 3},
}

func groups(list string) ([]tls.CurveID, error) {
	var out []tls.CurveID
	for _, g := range strings.Split(list, ",") {
		switch g {
		case "X25519MLKEM768":
			out = append(out, tls.X25519MLKEM768)
		case "X25519":
			out = append(out, tls.X25519)
		default:
			return nil, fmt.Errorf("unknown group %q", g)
		}
	}
	return out, nil
}

func tlsClient(addr, caFile, list string) error {
	pem, err := os.ReadFile(caFile)
	if err != nil {
		return err
	}
	pool := x509.NewCertPool()
	if !pool.AppendCertsFromPEM(pem) {
		return errors.New("no certificate in " + caFile)
	}
	curves, err := groups(list)
	if err != nil {
		return err
	}
	cfg := &tls.Config{RootCAs: pool, ServerName: "localhost", MinVersion: tls.VersionTLS13, CurvePreferences: curves}
	d := &net.Dialer{Timeout: timeout}
	c, err := tls.DialWithDialer(d, "tcp", addr, cfg)
	if err != nil {
		return err
	}
	defer c.Close()
	c.SetDeadline(time.Now().Add(timeout))
	if _, err := io.WriteString(c, "GET / HTTP/1.0\r\n\r\n"); err != nil {
		return err
	}
	body, err := io.ReadAll(c)
	if err != nil && len(body) == 0 {
		return err
	}
	os.Stdout.Write(body)
	return nil
}

func tlsServer(port, certFile, keyFile, list string) error {
	cert, err := tls.LoadX509KeyPair(certFile, keyFile)
	if err != nil {
		return err
	}
	curves, err := groups(list)
	if err != nil {
		return err
	}
	cfg := &tls.Config{Certificates: []tls.Certificate{cert}, MinVersion: tls.VersionTLS13, CurvePreferences: curves}
	ln, err := tls.Listen("tcp", "127.0.0.1:"+port, cfg)
	if err != nil {
		return err
	}
	defer ln.Close()
	fmt.Println("listening")
	// One connection, then exit: the caller's timeout bounds the wait.
	c, err := ln.Accept()
	if err != nil {
		return err
	}
	defer c.Close()
	c.SetDeadline(time.Now().Add(timeout))
	line, err := bufio.NewReader(c).ReadString('\n')
	if err != nil {
		return err
	}
	_, err = io.WriteString(c, "go echo: "+line)
	return err
}

type spki struct {
	Algorithm pkix.AlgorithmIdentifier
	PublicKey asn1.BitString
}
type pkcs8 struct {
	Version    int
	Algorithm  pkix.AlgorithmIdentifier
	PrivateKey []byte
}

// The FIPS 203 parameter set a key's OID names.
func level(oid asn1.ObjectIdentifier) (int, error) {
	for l, o := range oids {
		if o.Equal(oid) {
			return l, nil
		}
	}
	return 0, fmt.Errorf("not an ML-KEM-768/1024 OID: %v", oid)
}

func readDER(path string, v any) error {
	b, err := os.ReadFile(path)
	if err != nil {
		return err
	}
	rest, err := asn1.Unmarshal(b, v)
	if err != nil {
		return err
	}
	if len(rest) != 0 {
		return errors.New(path + ": bytes after the structure")
	}
	return nil
}

// The 64-byte seed (d || z) of a PKCS#8 ML-KEM private key, in the seed
// form ([0] IMPLICIT OCTET STRING) or the seed-and-expanded form (SEQUENCE
// of two OCTET STRINGs). The expanded-only form carries no seed, which
// crypto/mlkem cannot load.
func seedOf(inner []byte) ([]byte, error) {
	var raw asn1.RawValue
	if _, err := asn1.Unmarshal(inner, &raw); err != nil {
		return nil, err
	}
	switch {
	case raw.Class == asn1.ClassContextSpecific && raw.Tag == 0 && !raw.IsCompound:
		return raw.Bytes, nil
	case raw.Class == asn1.ClassUniversal && raw.Tag == asn1.TagSequence:
		var both struct {
			Seed     []byte
			Expanded []byte
		}
		if _, err := asn1.Unmarshal(inner, &both); err != nil {
			return nil, err
		}
		return both.Seed, nil
	}
	return nil, errors.New("private key without a seed (expanded form only)")
}

func keygen(lvl, pubFile, privFile string) error {
	var seed, pub []byte
	var oid asn1.ObjectIdentifier
	switch lvl {
	case "768":
		dk, err := mlkem.GenerateKey768()
		if err != nil {
			return err
		}
		seed, pub, oid = dk.Bytes(), dk.EncapsulationKey().Bytes(), oids[768]
	case "1024":
		dk, err := mlkem.GenerateKey1024()
		if err != nil {
			return err
		}
		seed, pub, oid = dk.Bytes(), dk.EncapsulationKey().Bytes(), oids[1024]
	default:
		return errors.New("crypto/mlkem has ML-KEM-768 and ML-KEM-1024 only")
	}
	alg := pkix.AlgorithmIdentifier{Algorithm: oid}
	p, err := asn1.Marshal(spki{alg, asn1.BitString{Bytes: pub, BitLength: 8 * len(pub)}})
	if err != nil {
		return err
	}
	inner, err := asn1.Marshal(asn1.RawValue{Class: asn1.ClassContextSpecific, Tag: 0, Bytes: seed})
	if err != nil {
		return err
	}
	s, err := asn1.Marshal(pkcs8{0, alg, inner})
	if err != nil {
		return err
	}
	if err := os.WriteFile(pubFile, p, 0o644); err != nil {
		return err
	}
	return os.WriteFile(privFile, s, 0o600)
}

func encap(pubFile, ctFile, ssFile string) error {
	var k spki
	if err := readDER(pubFile, &k); err != nil {
		return err
	}
	l, err := level(k.Algorithm.Algorithm)
	if err != nil {
		return err
	}
	var ss, ct []byte
	if l == 768 {
		ek, err := mlkem.NewEncapsulationKey768(k.PublicKey.Bytes)
		if err != nil {
			return err
		}
		ss, ct = ek.Encapsulate()
	} else {
		ek, err := mlkem.NewEncapsulationKey1024(k.PublicKey.Bytes)
		if err != nil {
			return err
		}
		ss, ct = ek.Encapsulate()
	}
	if err := os.WriteFile(ctFile, ct, 0o644); err != nil {
		return err
	}
	return os.WriteFile(ssFile, ss, 0o600)
}

func decap(privFile, ctFile, ssFile string) error {
	var k pkcs8
	if err := readDER(privFile, &k); err != nil {
		return err
	}
	l, err := level(k.Algorithm.Algorithm)
	if err != nil {
		return err
	}
	seed, err := seedOf(k.PrivateKey)
	if err != nil {
		return err
	}
	ct, err := os.ReadFile(ctFile)
	if err != nil {
		return err
	}
	var ss []byte
	if l == 768 {
		dk, err := mlkem.NewDecapsulationKey768(seed)
		if err != nil {
			return err
		}
		ss, err = dk.Decapsulate(ct)
		if err != nil {
			return err
		}
	} else {
		dk, err := mlkem.NewDecapsulationKey1024(seed)
		if err != nil {
			return err
		}
		ss, err = dk.Decapsulate(ct)
		if err != nil {
			return err
		}
	}
	return os.WriteFile(ssFile, ss, 0o600)
}

func main() {
	a := os.Args[1:]
	var err error
	switch {
	case len(a) == 4 && a[0] == "tls-client":
		err = tlsClient(a[1], a[2], a[3])
	case len(a) == 5 && a[0] == "tls-server":
		err = tlsServer(a[1], a[2], a[3], a[4])
	case len(a) == 4 && a[0] == "mlkem-keygen":
		err = keygen(a[1], a[2], a[3])
	case len(a) == 4 && a[0] == "mlkem-encap":
		err = encap(a[1], a[2], a[3])
	case len(a) == 4 && a[0] == "mlkem-decap":
		err = decap(a[1], a[2], a[3])
	default:
		err = errors.New("usage: see the comment at the top of main.go")
	}
	if err != nil {
		fmt.Fprintln(os.Stderr, "go peer:", err)
		os.Exit(1)
	}
}
