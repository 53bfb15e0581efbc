#!/usr/bin/python3
"""A scriptable SMTP server for the tests, on aiosmtpd.

Listens on a free loopback port, prints "PORT <n>" when ready, and writes every
accepted message into --out as NNNN.json (envelope, parsed headers and the
decoded body and attachments, by Python's email package) and NNNN.eml (the
raw data).

Scripted behaviour:
  --refuse-rcpt ADDR     answer RCPT TO for ADDR with 550 (repeatable)
  --tempfail-rcpt ADDR   answer RCPT TO for ADDR with 451 (repeatable)
  --tempfail-once ADDR   answer the first RCPT TO for ADDR with 451, accept it later
  --greeting 421         greet with 421 and close
  --greeting multiline   greet with a three-line 220
  --split                write every reply in two pieces, a moment apart
  --drop-in-data         close the connection after the first line of DATA
  --refuse-data ADDR     answer the end of data of a message to ADDR with 554
  --tempfail-data ADDR   answer the end of data of a message to ADDR with 451
  --throttle-after N     once N messages were accepted, answer the next MAIL
                         with --throttle-reply (once); a 421 closes the connection
  --throttle-reply TEXT  default "421 4.7.0 Too many messages, slow down"
  --close-after N        after the Nth accepted message, answer "250" and "421"
                         in one write and close the connection
  --no-quit-reply        close the connection on QUIT without answering
  --silent               accept connections and never answer
  --silent-after-data    never answer the end of a message's data
  --data-delay SECONDS   wait that long before answering the end of a message's data
  --ignore-quit          neither answer QUIT nor close the connection
  --fail CMD=REPLY       answer every CMD (MAIL, RSET, EHLO, ...) with REPLY
                         (repeatable), e.g. --fail "MAIL=530 5.7.0 Authentication required"
  --rcpt-252             accept every recipient with "252 Cannot verify, will attempt delivery"
  --smtputf8             offer SMTPUTF8
  --pipelining           offer PIPELINING; pipelined.txt in --out gets one line
                         per command, "NAME 1" when more input was already
                         waiting behind it (the command came in a batch), and
                         "END 1" when more input came right behind a message's data
  --tls-dir DIR          make a CA and a server certificate for 127.0.0.1 and
                         localhost in DIR (ca.pem, server.pem, server.key),
                         print "CA <path>" before the port
  --starttls             offer STARTTLS and refuse everything but EHLO/NOOP/QUIT before it
  --implicit-tls         TLS from the first byte
  --auth USER:PASSWORD   require a login (PLAIN and LOGIN offered)
  --auth-mechanism M     offer only mechanism M (PLAIN or LOGIN)
Every command received is appended to commands.txt in --out ("EHLO tls=1"),
and every accepted message's JSON says whether the session was encrypted and
who had logged in.
The server stops by itself after --lifetime seconds (default 120).
"""
import argparse
import asyncio
import base64
import email
import email.policy
import json
import os
import ssl
import subprocess
import sys
import time

from aiosmtpd.smtp import SMTP, AuthResult


def parse_args():
    p = argparse.ArgumentParser()
    p.add_argument("--out", required=True)
    p.add_argument("--refuse-rcpt", action="append", default=[])
    p.add_argument("--tempfail-rcpt", action="append", default=[])
    p.add_argument("--tempfail-once", action="append", default=[])
    p.add_argument("--greeting", choices=["421", "multiline"])
    p.add_argument("--split", action="store_true")
    p.add_argument("--drop-in-data", action="store_true")
    p.add_argument("--close-after", type=int, default=0)
    p.add_argument("--refuse-data", action="append", default=[])
    p.add_argument("--tempfail-data", action="append", default=[])
    p.add_argument("--throttle-after", type=int, default=0)
    p.add_argument("--throttle-reply", default="421 4.7.0 Too many messages, slow down")
    p.add_argument("--no-quit-reply", action="store_true")
    p.add_argument("--silent", action="store_true")
    p.add_argument("--silent-after-data", action="store_true")
    p.add_argument("--fail", action="append", default=[])
    p.add_argument("--data-delay", type=float, default=0)
    p.add_argument("--ignore-quit", action="store_true")
    p.add_argument("--rcpt-252", action="store_true")
    p.add_argument("--smtputf8", action="store_true")
    p.add_argument("--pipelining", action="store_true")
    p.add_argument("--tls-dir")
    p.add_argument("--starttls", action="store_true")
    p.add_argument("--implicit-tls", action="store_true")
    p.add_argument("--auth")
    p.add_argument("--auth-mechanism", choices=["PLAIN", "LOGIN"])
    p.add_argument("--lifetime", type=float, default=120)
    return p.parse_args()


ARGS = parse_args()
FAULTS = dict(f.split("=", 1) for f in ARGS.fail)


def make_certificates(folder):
    """A CA and a server certificate it signs, for 127.0.0.1 and localhost."""
    os.makedirs(folder, exist_ok=True)
    ca_key, ca = os.path.join(folder, "ca.key"), os.path.join(folder, "ca.pem")
    key, csr, cert = (os.path.join(folder, n) for n in ("server.key", "server.csr", "server.pem"))
    ext = os.path.join(folder, "server.ext")
    with open(ext, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n")
    run = lambda *a: subprocess.run(["openssl", *a], check=True, capture_output=True)
    run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key, "-out", ca, "-days", "2",
        "-subj", "/CN=Veltrana Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr, "-subj", "/CN=localhost")
    run("x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial", "-out", cert,
        "-days", "2", "-extfile", ext)
    return ca, cert, key


def server_context():
    if not ARGS.tls_dir:
        return None
    ca, cert, key = make_certificates(ARGS.tls_dir)
    print("CA %s" % ca, flush=True)
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(cert, key)
    return ctx


def authenticator(server, session, envelope, mechanism, auth_data):
    user, password = ARGS.auth.split(":", 1)
    ok = auth_data.login.decode() == user and auth_data.password.decode() == password
    record("AUTH-%s %s" % (mechanism, "ok" if ok else "refused"), server)
    if ok:
        session.test_login = user
    return AuthResult(success=ok, handled=False)


def record(line, server):
    tls = 1 if (ARGS.implicit_tls or server._tls_protocol) else 0
    with open(os.path.join(ARGS.out, "commands.txt"), "a") as f:
        f.write("%s tls=%d\n" % (line, tls))


class Handler:
    def __init__(self):
        self.count = 0
        self.refused_once = set()
        self.throttled = False

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        low = address.lower()
        if ARGS.rcpt_252:
            envelope.rcpt_tos.append(address)
            return "252 2.1.5 Cannot verify, will attempt delivery"
        if low in (a.lower() for a in ARGS.refuse_rcpt):
            return "550 5.1.1 <%s>: Recipient address rejected" % address
        if low in (a.lower() for a in ARGS.tempfail_rcpt):
            return "451 4.3.0 <%s>: Try again later" % address
        if low in (a.lower() for a in ARGS.tempfail_once) and low not in self.refused_once:
            self.refused_once.add(low)
            return "451 4.3.0 <%s>: Try again later" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if ARGS.pipelining:
            with open(os.path.join(ARGS.out, "pipelined.txt"), "a") as f:
                f.write("END %d\n" % (1 if len(server._reader._buffer) else 0))
        member = envelope.rcpt_tos[0].lower() if envelope.rcpt_tos else ""
        if member in (a.lower() for a in ARGS.refuse_data):
            return "554 5.7.1 Message refused"
        if member in (a.lower() for a in ARGS.tempfail_data):
            return "451 4.3.0 Try again later"
        if ARGS.silent_after_data:
            await asyncio.sleep(ARGS.lifetime)
        if ARGS.data_delay:
            await asyncio.sleep(ARGS.data_delay)
        self.count += 1
        base = os.path.join(ARGS.out, "%04d" % self.count)
        raw = envelope.original_content or envelope.content
        with open(base + ".eml", "wb") as f:
            f.write(raw)
        msg = email.message_from_bytes(raw, policy=email.policy.default)
        # The strict policy raises on the first defect, its parts' included.
        try:
            strict = email.message_from_bytes(raw, policy=email.policy.strict)
            for part in strict.walk():
                part.get_content() if not part.is_multipart() else None
                [str(v) for v in part.values()]
            strict_error = ""
        except Exception as e:  # noqa: BLE001 - any failure is the finding
            strict_error = "%s: %s" % (type(e).__name__, e)
        body = msg.get_body(preferencelist=("plain",))
        summary = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "helo": session.host_name,
            "headers": {k: str(v) for k, v in msg.items()},
            "raw_headers": {k: v for k, v in msg.raw_items()},
            "defects": [str(d) for d in msg.defects]
            + [str(d) for _, v in msg.items() for d in getattr(v, "defects", ())],
            "header_names": list(msg.keys()),
            "body": body.get_content() if body is not None else "",
            "strict_error": strict_error,
            "attachments": [
                {
                    "filename": part.get_filename(),
                    "content_type": part.get_content_type(),
                    "data": base64.b64encode(part.get_payload(decode=True)).decode("ascii"),
                    "defects": [str(d) for d in part.defects],
                }
                for part in msg.iter_attachments()
            ],
            "raw_body": raw.split(b"\r\n\r\n", 1)[-1].decode("ascii", "replace"),
            "tls": bool(ARGS.implicit_tls or server._tls_protocol),
            "login": getattr(session, "test_login", ""),
            "mail_options": envelope.mail_options,
            "peer_port": session.peer[1] if session.peer else 0,
            "time": time.time(),
        }
        tmp = base + ".json.part"
        # Raw 8-bit text comes in surrogate escapes: written back as the bytes
        # it was (UTF-8 from this program).
        with open(tmp, "wb") as f:
            f.write(json.dumps(summary, ensure_ascii=False).encode("utf-8", "surrogateescape"))
        os.replace(tmp, base + ".json")
        if ARGS.close_after and self.count >= ARGS.close_after:
            return "250 Message accepted for delivery\r\n421 4.3.2 Closing down for maintenance"
        return "250 Message accepted for delivery"


class ScriptedSMTP(SMTP):
    greeted = False

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        # Every command is recorded; scripted ones get their scripted reply.
        for name, method in list(self._smtp_methods.items()):
            self._smtp_methods[name] = self._wrap(name, method)

    def _wrap(self, name, method):
        async def run(arg):
            record(name if name != "AUTH" else "AUTH " + (arg or "").split(" ")[0], self)
            if ARGS.pipelining:
                with open(os.path.join(ARGS.out, "pipelined.txt"), "a") as f:
                    f.write("%s %d\n" % (name, 1 if len(self._reader._buffer) else 0))
            if name in FAULTS:
                await self.push(FAULTS[name])
                return
            handler = self.event_handler
            if (name == "MAIL" and ARGS.throttle_after and handler.count >= ARGS.throttle_after
                    and not handler.throttled):
                handler.throttled = True
                record("THROTTLED", self)
                await self.push(ARGS.throttle_reply)
                if ARGS.throttle_reply.startswith("421"):
                    self.transport.close()
                return
            await method(arg)
        return run

    async def push(self, status):
        if isinstance(status, bytes):  # the AUTH challenges
            status = status.decode("ascii")
        if ARGS.pipelining and status == "250 HELP":  # the last line of EHLO
            await self._write("250-PIPELINING\r\n")
        if not self.greeted and status.startswith("220"):
            self.greeted = True
            if ARGS.greeting == "421":
                await self._write("421 4.3.2 Service not available, closing channel\r\n")
                self.transport.close()
                return
            if ARGS.greeting == "multiline":
                await self._write("220-test.example ESMTP\r\n220-second line\r\n")
        await self._write(status + "\r\n")
        if "\r\n421 " in status:
            self.transport.close()

    async def _write(self, text):
        data = text.encode("utf-8")
        if ARGS.split and len(data) > 2:
            half = len(data) // 2
            self._writer.write(data[:half])
            await self._writer.drain()
            await asyncio.sleep(0.05)
            data = data[half:]
        self._writer.write(data)
        await self._writer.drain()

    async def smtp_QUIT(self, arg):
        if ARGS.ignore_quit:
            return
        if ARGS.no_quit_reply:
            self.transport.close()
            return
        await super().smtp_QUIT(arg)

    async def smtp_DATA(self, arg):
        if ARGS.drop_in_data:
            await self.push("354 End data with <CR><LF>.<CR><LF>")
            await self._reader.readuntil()
            self.transport.close()
            return
        await super().smtp_DATA(arg)


async def serve():
    loop = asyncio.get_running_loop()
    if ARGS.silent:
        async def hold(reader, writer):
            await asyncio.sleep(ARGS.lifetime)
            writer.close()
        server = await asyncio.start_server(hold, "127.0.0.1", 0)
    else:
        handler = Handler()
        ctx = server_context()
        options = dict(hostname="test.example", enable_SMTPUTF8=ARGS.smtputf8)
        if ARGS.starttls:
            options.update(tls_context=ctx, require_starttls=True)
        if ARGS.auth:
            # Over TLS from the first byte the connection is already encrypted.
            options.update(authenticator=authenticator, auth_required=True,
                           auth_require_tls=not ARGS.implicit_tls)
            if ARGS.auth_mechanism:
                options["auth_exclude_mechanism"] = [m for m in ("PLAIN", "LOGIN") if m != ARGS.auth_mechanism]
        server = await loop.create_server(
            lambda: ScriptedSMTP(handler, **options), "127.0.0.1", 0,
            ssl=ctx if ARGS.implicit_tls else None)
    port = server.sockets[0].getsockname()[1]
    print("PORT %d" % port, flush=True)
    # Ends when the test closes our standard input, or after the lifetime.
    stop = loop.create_future()
    loop.add_reader(sys.stdin.fileno(), lambda: stop.done() or (sys.stdin.buffer.read1(1) or stop.set_result(True)))
    try:
        await asyncio.wait_for(stop, ARGS.lifetime)
    except asyncio.TimeoutError:
        pass
    server.close()


def main():
    os.makedirs(ARGS.out, exist_ok=True)
    asyncio.run(serve())


if __name__ == "__main__":
    main()
