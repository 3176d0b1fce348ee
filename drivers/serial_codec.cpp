// The line's translations: Telnet through libtelnet, code page 437 to UTF-8
// going out and UTF-8 to code page 437 coming in.
#include "drivers/serial_codec.h"

#include <libtelnet.h>

#include "drivers/cp437.h"

namespace drivers {

// ---- UTF-8 coming in ----

void Utf8ToCp437::Feed(std::string_view in, std::string& out) {
  for (char ch : in) {
    auto b = static_cast<unsigned char>(ch);
    if (need_ > 0) {
      if ((b & 0xC0) == 0x80) {
        code_ = (code_ << 6) | (b & 0x3F);
        if (--need_ == 0) Emit(out);
        continue;
      }
      out += '?';  // cut short: this byte starts afresh
      need_ = 0;
    }
    if (b < 0x80) {
      out += ch;
    } else if (b >= 0xC2 && b <= 0xDF) {
      need_ = 1, code_ = b & 0x1F, minimum_ = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need_ = 2, code_ = b & 0x0F, minimum_ = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need_ = 3, code_ = b & 0x07, minimum_ = 0x10000;
    } else {
      out += '?';  // a stray continuation byte, or no lead byte of UTF-8
    }
  }
}

void Utf8ToCp437::Emit(std::string& out) const {
  bool valid = code_ >= minimum_ && code_ <= 0x10FFFF && !(code_ >= 0xD800 && code_ <= 0xDFFF);
  int byte = valid ? UnicodeToCp437(code_) : -1;
  out += byte < 0 ? '?' : static_cast<char>(byte);
}

// ---- Telnet ----

namespace {

// The options the door keeps on its side as a door server does (it echoes
// the caller's keys, sends without go-aheads, in eight bits) and the ones it
// lets the client use; every other option is refused.
const telnet_telopt_t kTelnetOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

}  // namespace

struct LineCodec::Telnet {
  telnet_t* telnet = nullptr;

  static void Handler(telnet_t*, telnet_event_t* event, void* user_data) {
    auto* codec = static_cast<LineCodec*>(user_data);
    switch (event->type) {
      case TELNET_EV_DATA:
        codec->Data({event->data.buffer, event->data.size});
        break;
      case TELNET_EV_SEND:
        if (codec->wire_out_) codec->wire_out_->append(event->data.buffer, event->data.size);
        break;
      default:
        // Negotiations are answered by libtelnet from the table above;
        // subnegotiations, other commands and protocol warnings concern
        // nothing the door shows, so they are dropped.
        break;
    }
  }
};

LineCodec::LineCodec(bool telnet, bool utf8) : telnet_(telnet), utf8_(utf8) {
  if (telnet_) {
    state_ = std::make_unique<Telnet>();
    state_->telnet = telnet_init(kTelnetOptions, &Telnet::Handler, 0, this);
  }
}

LineCodec::~LineCodec() {
  if (state_ && state_->telnet) telnet_free(state_->telnet);
}

void LineCodec::Encode(std::string_view door_bytes, std::string& wire) {
  std::string converted;
  std::string_view out = door_bytes;
  if (utf8_) {
    // A UTF-8 terminal (xterm, tmux, an SSH client) draws code page 437 as
    // its Unicode glyphs, and the one action only a BBS terminal takes from
    // a control byte, the form feed's clear and home, is sent as the ANSI
    // that does it. UTF-8 has no other 0x0C byte than that one.
    converted = Cp437ToUtf8(door_bytes);
    for (size_t at = 0; (at = converted.find('\f', at)) != std::string::npos; at += 7)
      converted.replace(at, 1, "\x1b[2J\x1b[H");
    out = converted;
  }
  if (state_ && state_->telnet) {
    wire_out_ = &wire;
    telnet_send(state_->telnet, out.data(), out.size());
    wire_out_ = nullptr;
  } else {
    wire.append(out);
  }
}

void LineCodec::OfferOptions(std::string& wire) {
  if (!state_ || !state_->telnet) return;
  // libtelnet keeps each option's state, so the client's answers to these
  // are taken as answers, not answered again.
  wire_out_ = &wire;
  telnet_negotiate(state_->telnet, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(state_->telnet, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(state_->telnet, TELNET_DO, TELNET_TELOPT_SGA);
  telnet_negotiate(state_->telnet, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(state_->telnet, TELNET_DO, TELNET_TELOPT_BINARY);
  wire_out_ = nullptr;
}

void LineCodec::SetUtf8(bool on) {
  utf8_ = on;
  decoder_ = Utf8ToCp437();
}

void LineCodec::Decode(std::string_view wire, std::string& door_bytes, std::string& reply) {
  door_out_ = &door_bytes;
  if (state_ && state_->telnet) {
    std::string kept;
    DropSubnegotiations(wire, kept);
    wire_out_ = &reply;
    telnet_recv(state_->telnet, kept.data(), kept.size());
    wire_out_ = nullptr;
  } else {
    Data(wire);
  }
  door_out_ = nullptr;
}

// The door asks for no option that has a subnegotiation and shows nothing
// one could carry, so each one is dropped whole here. That keeps libtelnet
// out of its subnegotiation state altogether: its zlib inflation starts only
// at the end of a subnegotiation of COMPRESS2, by whatever byte after an IAC
// that one is ended, and a peer could otherwise make it inflate what follows
// (a compression bomb, and the caller's keys lost in it). Everything else
// passes whole: an IAC goes on only with the byte after it, so libtelnet
// reads the same commands as this scan does.
void LineCodec::DropSubnegotiations(std::string_view wire, std::string& out) {
  constexpr char kIac = '\xFF', kSb = '\xFA', kSe = '\xF0';
  out.reserve(out.size() + wire.size());
  for (char ch : wire) {
    auto b = static_cast<unsigned char>(ch);
    switch (wire_) {
      case Wire::kData:
        if (ch == kIac)
          wire_ = Wire::kIac;
        else
          out += ch;
        break;
      case Wire::kIac:
        if (ch == kSb) {
          wire_ = Wire::kSbOption;
        } else {
          out += kIac;
          out += ch;
          wire_ = b >= 0xFB && b <= 0xFE ? Wire::kOption : Wire::kData;
        }
        break;
      case Wire::kOption:
        out += ch;
        wire_ = Wire::kData;
        break;
      case Wire::kSbOption:
        wire_ = Wire::kSb;
        break;
      case Wire::kSb:
        if (ch == kIac) wire_ = Wire::kSbIac;
        break;
      case Wire::kSbIac:
        if (ch == kSe) {
          wire_ = Wire::kData;
        } else if (ch == kIac) {
          wire_ = Wire::kSb;  // an escaped 0xFF inside
        } else {
          // A broken subnegotiation: it ends, and the byte is read as the
          // command after an IAC, as libtelnet reads it.
          wire_ = Wire::kIac;
          std::string_view again(&ch, 1);
          DropSubnegotiations(again, out);
        }
        break;
    }
  }
}

void LineCodec::Data(std::string_view data) {
  if (!door_out_) return;
  std::string kept;
  std::string_view bytes = data;
  if (telnet_) {
    // A Telnet client ends a line with CR NUL or CR LF; the door reads the
    // Enter key as one CR.
    kept.reserve(data.size());
    for (char ch : data) {
      bool follows_cr = after_cr_;
      after_cr_ = ch == '\r';
      if (follows_cr && (ch == '\0' || ch == '\n')) continue;
      kept += ch;
    }
    bytes = kept;
  }
  if (utf8_)
    decoder_.Feed(bytes, *door_out_);
  else
    door_out_->append(bytes);
}

}  // namespace drivers
