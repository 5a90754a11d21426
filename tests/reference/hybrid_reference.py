"""Independent reference for the hybrid file encryption, on the `cryptography`
package.

  decrypt KEY INPUT OUTPUT   decrypts INPUT with the PEM private key KEY
  pkcs8 KEY OUTPUT           writes the private key KEY as unencrypted PKCS #8
"""
import sys

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding
from cryptography.hazmat.primitives.ciphers.aead import AESGCM


def load_private_key(path):
    with open(path, "rb") as f:
        return serialization.load_pem_private_key(f.read(), password=None)


def decrypt(key_path, input_path, output_path):
    key = load_private_key(key_path)
    k = (key.key_size + 7) // 8
    with open(input_path, "rb") as f:
        data = f.read()
    oaep = padding.OAEP(mgf=padding.MGF1(algorithm=hashes.SHA1()), algorithm=hashes.SHA1(), label=None)
    session_key = key.decrypt(data[:k], oaep)
    nonce = data[k:k + 16]
    # AESGCM takes the ciphertext with the 16-byte tag appended, as in the file.
    plain = AESGCM(session_key).decrypt(nonce, data[k + 16:], None)
    with open(output_path, "wb") as f:
        f.write(plain)


def pkcs8(key_path, output_path):
    key = load_private_key(key_path)
    with open(output_path, "wb") as f:
        f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                  serialization.NoEncryption()))


if __name__ == "__main__":
    {"decrypt": decrypt, "pkcs8": pkcs8}[sys.argv[1]](*sys.argv[2:])
