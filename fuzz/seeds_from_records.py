#!/usr/bin/python3
"""Cuts the simulator's records (JSON lines) and the backups made from it into seed files for the
fuzz targets. Called by make-seeds.sh; the flag bytes are those the targets read (see each
target's first comment)."""
import hashlib
import json
import os
import sys

MARK = b"\xFE\xED\xFA\xCE"
GATEWAY = "02-3C-A7-00-03-02"


def write(folder, data):
    os.makedirs(folder, exist_ok=True)
    name = hashlib.sha1(data).hexdigest()[:16]
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


def payload_of(packet):
    """Type byte and key entries: the payload without its checksum."""
    if len(packet) < 22:
        return None
    length = packet[15] << 8 | packet[16]
    if len(packet) != length + 22:
        return None
    return packet[17:17 + length - 2]


def kind_of(packet):
    """A packet's type and first key id, to keep one seed of each kind."""
    payload = payload_of(packet)
    if payload is None:
        return None
    first_key = payload[1:3].hex() if len(payload) >= 3 else ""
    return (payload[0], first_key, len(payload) > 600)


def config_seeds(records, out):
    folder = os.path.join(out, "fuzz_config_packet")
    seen = set()
    gateway_stream = []
    for record in records:
        if record["dir"] != "tx" or record["carrier"] not in ("udp", "tcp"):
            continue
        packet = bytes.fromhex(record["hex"])
        kind = kind_of(packet)
        if kind is None:
            continue
        open_unit = record["peer"] == GATEWAY
        if record["carrier"] == "tcp" and open_unit and len(gateway_stream) < 4:
            gateway_stream.append(packet)
        if (kind, open_unit) in seen:
            continue
        seen.add((kind, open_unit))
        # As it came, from the open unit (the gateway) or from a unit seen for the first time.
        write(folder, bytes([0x01 if open_unit else 0x00]) + packet)
        # Its payload in an intact envelope from the open unit: radio lists and logs go on.
        write(folder, bytes([0x03]) + payload_of(packet))
    if gateway_stream:
        # A TCP stream from the open unit, read 16 bytes at a time.
        write(folder, bytes([0x01 | 0x04 | (15 << 3)]) + b"".join(gateway_stream))


def serial_seeds(records, out):
    folder = os.path.join(out, "fuzz_serial_batch")
    bursts = [bytes.fromhex(r["hex"]) for r in records if r["carrier"] == "serial" and r["dir"] == "tx"]
    for start in range(0, min(len(bursts), 24), 4):
        write(folder, bytes([0x07]) + MARK.join(bursts[start:start + 4]))
    if bursts:
        # The whole conversation in one batch, one byte a read.
        write(folder, bytes([0x00]) + b"".join(bursts[:12]))


def settings_seeds(files, out):
    folder = os.path.join(out, "fuzz_settings_file")
    for path in files:
        if path.endswith(".cfg"):
            with open(path, "rb") as source:
                write(folder, bytes([0x0F]) + source.read())


def nwk_seeds(files, out):
    """Map layout files, read at the size they were written at (1280 x 800) and at another."""
    folder = os.path.join(out, "fuzz_nwk_file")
    for path in files:
        if path.endswith(".nwk"):
            with open(path, "rb") as source:
                layout = source.read()
            write(folder, bytes([1280 // 8 - 1, 800 // 8 - 1]) + layout)
            write(folder, bytes([1000 // 8 - 1, 700 // 8 - 1]) + layout)


def broker_stream(dump_path):
    """What the broker sent, from socat's hex dump ("<" blocks run from the broker to the client)."""
    stream = bytearray()
    direction = None
    with open(dump_path, errors="replace") as dump:
        for line in dump:
            if line.startswith(("> ", "< ")):
                direction = line[0]
            elif line.startswith("--"):
                direction = None
            elif direction == "<":
                hex_part = line.strip().split("  ")[0]
                try:
                    stream += bytes.fromhex(hex_part)
                except ValueError:
                    pass
    return bytes(stream)


def stomp_seeds(dump_path, out):
    stream = broker_stream(dump_path)
    frames = [frame for frame in stream.split(b"\0") if frame.strip()]
    stomp = os.path.join(out, "fuzz_stomp_frames")
    json_folder = os.path.join(out, "fuzz_cloud_json")
    # The broker's stream as it came, in reads of 64 and of 7 bytes.
    write(stomp, bytes([0x3F]) + stream[:8192])
    write(stomp, bytes([0x06]) + b"\0".join(frames[:6]) + b"\0")
    bodies = []
    for frame in frames:
        head, _, body = frame.lstrip(b"\n").partition(b"\n\n")
        if head.startswith(b"MESSAGE") and body not in bodies and len(body) <= 8192:
            bodies.append(body)
    plain = [body for body in bodies if b"FileData" not in body]
    for body in plain[:20]:
        write(json_folder, body)
    if len(plain) > 1:
        write(json_folder, MARK.join(plain[:4]))
    transfer_from_messages([body for body in bodies if b"FileData" in body], out)


def transfer_from_messages(bodies, out):
    """A download as it went over the broker, in the transfer target's framing: a flag byte (the
    command, from the service asked, answering the last message sent) and the parameters."""
    commands = {"Request": 0, "Response": 1, "Post": 2}
    messages = []
    for body in bodies:
        try:
            message = json.loads(body[5:].decode("latin-1"))["MESSAGE"]
        except (ValueError, KeyError):
            continue
        kind = message.get("MessageType", "")
        flags = commands.get(kind, 2) | 4 | (8 if kind == "Response" else 0)
        messages.append(bytes([flags]) + json.dumps(message.get("PARAMS", {})).encode())
    if messages:
        folder = os.path.join(out, "fuzz_file_transfer")
        write(folder, MARK.join(messages))
        write(folder, MARK.join(messages[:2]))


def firmware_seeds(out):
    """Firmware files are not traffic: small ones in the shape real ones have (tags among binary)."""
    folder = os.path.join(out, "fuzz_firmware_file")
    filler = bytes(range(256)) * 2
    write(folder, filler + b"PRODUCT:RDM22SMS;PVER:4.2.1;" + filler)
    write(folder, b"RDM32 Q7 Gateway v4.1.0 2019-02-11" + MARK + filler + b"PVER:4.1.1;PRODUCT:RDM32;" + filler)
    write(folder, filler + b"PRODUCT:Q7 RF Coordinator;PVER:1.2.3;" + filler)
    write(folder, b"PRODUCT:" + b"X" * 40 + b"PVER:" + b"9" * 40)


def transfer_seeds(out):
    """A download as the update service runs one (start, chunks, end) and an upload another client
    asks for, in the target's framing (flag byte, then the JSON parameters)."""
    import zlib
    folder = os.path.join(out, "fuzz_file_transfer")
    response, post, request = 1, 2, 0
    from_service, answers_last = 4, 8
    chunks = [b"PRODUCT:RDM22SMS;", b"PVER:4.2.1;", b"\x00\x01\xfe\xff"]
    whole = b"".join(chunks)
    messages = [bytes([response | from_service | answers_last]) + json.dumps(
        {"ID": "1", "Status": "START", "SenderID": "77", "TotalSize": str(len(whole))}).encode()]
    for index, chunk in enumerate(chunks):
        last = index == len(chunks) - 1
        params = {"ID": "1", "Status": "END" if last else "DATA", "PlainSize": str(len(chunk)),
                  "CRC": str(zlib.crc32(chunk)), "Contents": chunk.hex().upper()}
        if last:
            params["TotalCRC"] = str(zlib.crc32(whole))
        messages.append(bytes([response | from_service | answers_last]) + json.dumps(params).encode())
    write(folder, MARK.join(messages))
    write(folder, MARK.join(messages[:2] + [bytes([post | from_service]) + b'{"ID":"1","Status":"ABORT"}']))
    upload = [bytes([request]) + json.dumps({"Status": "GET", "SessionID": "S2", "ResourceID": "manual.pdf",
                                             "ReceiverID": "5"}).encode()]
    upload += [bytes([request]) + json.dumps({"ID": "2", "Status": status}).encode()
               for status in ("NEXT", "NEXT", "RESEND", "NEXT")]
    write(folder, MARK.join(upload))
    write(folder, bytes([response | from_service | answers_last]) + b'{"ID":"1","Status":"DENY"}')


def cli_seeds(out):
    """Command lines as the README shows them."""
    folder = os.path.join(out, "fuzz_cli_arguments")
    lines = [
        ["--adapter", "192.168.1.10", "scan"],
        ["--tcp", "192.168.1.57", "read", "IP"],
        ["--json", "read", "02-3C-A7-00-01-01", "Alarm Server"],
        ["read", "02-3C-A7-00-01-01", "input", "2"],
        ["set", "02-3C-A7-00-01-01", "NTP Server=192.168.1.1", "Use DHCP=No", "Timezone=+1"],
        ["set", "02-3C-A7-00-01-01", "INPUT/2/Description=Back door", "INPUT/2/Input Type=Burglary"],
        ["--password", "1234", "command", "02-3C-A7-00-04-03", "reboot"],
        ["command", "02-3C-A7-00-01-01", "ack-input", "2"],
        ["sockets", "02-3C-A7-00-01-01", "gprs"],
        ["routes", "02-3C-A7-00-03-02", "4C21"],
        ["device", "02-3C-A7-00-03-02", "rename", "024F513700A10137", "Hall smoke"],
        ["device", "02-3C-A7-00-03-02", "simulate", "024F513700A10137", "status", "0A"],
        ["zone", "02-3C-A7-00-03-02", "set", "3", "Name=Hall"],
        ["export", "02-3C-A7-00-03-02", "devices", "devices.csv"],
        ["firmware", "02-3C-A7-00-01-01", "unit-4.2.1.bin", "--verify"],
        ["backup", "--all", "--out", "backups"],
        ["restore", "02-3C-A7-00-01-01", "settings.cfg", "--only", "keys,zones", "--dry-run"],
        ["--broker", "127.0.0.1:61601,127.0.0.1:61623", "cloud", "status"],
        ["--udp-local-port", "40067", "--udp-remote-port", "40068", "--timeout", "5", "scan"],
    ]
    for line in lines:
        write(folder, b"\0".join(word.encode() for word in line))


def main():
    if sys.argv[1] == "--stomp":
        stomp_seeds(sys.argv[2], sys.argv[3])
        return
    records_path, out = sys.argv[1], sys.argv[2]
    with open(records_path) as source:
        records = [json.loads(line) for line in source if line.strip()]
    config_seeds(records, out)
    serial_seeds(records, out)
    settings_seeds(sys.argv[3:], out)
    nwk_seeds(sys.argv[3:], out)
    firmware_seeds(out)
    transfer_seeds(out)
    cli_seeds(out)


if __name__ == "__main__":
    main()
