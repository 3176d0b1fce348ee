// The page's side of Telnet: the door speaks Telnet on its socket, and
// websockify carries those bytes unchanged, so the page is the Telnet client.
// Everything the door sends passes through TelnetFilter.receive() before the
// terminal sees it: commands (IAC ...) are taken out and answered, an
// escaped 0xFF (IAC IAC) stays one data byte, subnegotiations are dropped
// whole. A command may be cut anywhere between two WebSocket messages; the
// state carries over. Keys go out through TelnetFilter.send(), which doubles
// 0xFF and ends a line with CR NUL until binary mode is agreed.
//
// The options: the door may echo (ECHO), suppress go-aheads (SGA) and send
// eight bits (BINARY) on its side; on ours the page does SGA and BINARY.
// The page asks for them when it connects (start()); every other option is
// refused, and an option already in the state asked for is not answered
// again, so two sides never loop.
(function (global) {
  "use strict";

  var IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
  var BINARY = 0, ECHO = 1, SGA = 3;
  var THEIRS = [BINARY, ECHO, SGA]; // what the door may do
  var OURS = [BINARY, SGA]; // what the page does

  var DATA = 0, COMMAND = 1, OPTION = 2, SUB = 3, SUB_IAC = 4;

  // `reply(Uint8Array)` sends bytes to the door (answers to negotiations).
  function TelnetFilter(reply) {
    this.reply = reply;
    this.state = DATA;
    this.verb = 0;
    this.remote = {}; // option -> true when the door does it
    this.local = {}; // option -> true when the page does it
  }

  // What the page says first, as a Telnet client does: the door may echo,
  // and both sides go without go-aheads and in eight bits. Each option is
  // counted as agreed from here, so the door's consent is not answered
  // again.
  TelnetFilter.prototype.start = function () {
    var self = this;
    var out = [];
    THEIRS.forEach(function (option) {
      self.remote[option] = true;
      out.push(IAC, DO, option);
    });
    OURS.forEach(function (option) {
      self.local[option] = true;
      out.push(IAC, WILL, option);
    });
    return new Uint8Array(out);
  };

  // Takes the door's bytes; returns the data bytes among them.
  TelnetFilter.prototype.receive = function (bytes) {
    var out = new Uint8Array(bytes.length);
    var n = 0;
    for (var i = 0; i < bytes.length; ++i) {
      var b = bytes[i];
      switch (this.state) {
        case DATA:
          if (b === IAC) this.state = COMMAND;
          else out[n++] = b;
          break;
        case COMMAND:
          if (b === IAC) {
            out[n++] = IAC;
            this.state = DATA;
          } else if (b >= WILL && b <= DONT) {
            this.verb = b;
            this.state = OPTION;
          } else if (b === SB) {
            this.state = SUB;
          } else {
            this.state = DATA; // NOP, GA, AYT...: nothing to show or answer
          }
          break;
        case OPTION:
          this.negotiate(this.verb, b);
          this.state = DATA;
          break;
        case SUB:
          if (b === IAC) this.state = SUB_IAC;
          break;
        case SUB_IAC:
          if (b === SE) this.state = DATA;
          else if (b === IAC) this.state = SUB; // an escaped 0xFF inside
          else {
            // A subnegotiation broken off: the byte is read as a command.
            this.state = COMMAND;
            --i;
          }
          break;
      }
    }
    return out.subarray(0, n);
  };

  TelnetFilter.prototype.negotiate = function (verb, option) {
    var send = this.reply;
    var answer = function (v) {
      send(new Uint8Array([IAC, v, option]));
    };
    if (verb === WILL) {
      if (THEIRS.indexOf(option) < 0) answer(DONT);
      else if (!this.remote[option]) {
        this.remote[option] = true;
        answer(DO);
      }
    } else if (verb === WONT) {
      if (this.remote[option]) {
        this.remote[option] = false;
        answer(DONT);
      }
    } else if (verb === DO) {
      if (OURS.indexOf(option) < 0) answer(WONT);
      else if (!this.local[option]) {
        this.local[option] = true;
        answer(WILL);
      }
    } else if (verb === DONT) {
      if (this.local[option]) {
        this.local[option] = false;
        answer(WONT);
      }
    }
  };

  // The bytes of keys as they go to the door.
  TelnetFilter.prototype.send = function (bytes) {
    var out = [];
    for (var i = 0; i < bytes.length; ++i) {
      var b = bytes[i];
      out.push(b);
      if (b === IAC) out.push(IAC);
      else if (b === 13 && !this.local[BINARY]) out.push(0);
    }
    return new Uint8Array(out);
  };

  // Whether the door echoes what is typed (the page never echoes by itself).
  TelnetFilter.prototype.doorEchoes = function () {
    return !!this.remote[ECHO];
  };

  global.TelnetFilter = TelnetFilter;
})(typeof window !== "undefined" ? window : globalThis);
