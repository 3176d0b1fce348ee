// The web page's terminal: xterm.js drawing the door's screen, 80 x 25 as
// the door expects, its font scaled so the 80 columns fill the window's
// width (or the height, whichever runs out first). The door's bytes come
// over websockify's WebSocket from the same address as the page; they are
// Telnet (telnet.js takes the commands out) carrying UTF-8, which the door
// sends a terminal that answered its test of the character set.
(function () {
  "use strict";

  var COLS = 80;
  var ROWS = 25;
  var FONT = '"Cardix VGA", "DejaVu Sans Mono", monospace';
  // The PC's sixteen colours, in ANSI's order.
  var PC = {
    foreground: "#aaaaaa",
    background: "#000000",
    cursor: "#aaaaaa",
    black: "#000000",
    red: "#aa0000",
    green: "#00aa00",
    yellow: "#aa5500",
    blue: "#0000aa",
    magenta: "#aa00aa",
    cyan: "#00aaaa",
    white: "#aaaaaa",
    brightBlack: "#555555",
    brightRed: "#ff5555",
    brightGreen: "#55ff55",
    brightYellow: "#ffff55",
    brightBlue: "#5555ff",
    brightMagenta: "#ff55ff",
    brightCyan: "#55ffff",
    brightWhite: "#ffffff",
  };

  var screen = document.getElementById("screen");
  var status = document.getElementById("status");
  var page = (window.cardix = { state: "loading" });

  function say(text, state) {
    status.textContent = text;
    page.state = state;
  }

  window.addEventListener("error", function (event) {
    say("The page failed: " + event.message, "failed");
  });

  // The font first: xterm.js measures its cells once, when it opens.
  var font = document.fonts ? document.fonts.load('16px "Cardix VGA"') : Promise.resolve();
  Promise.all([loadXterm("xterm/"), font.catch(function () {})]).then(
    function (loaded) {
      start(loaded[0]);
    },
    function (error) {
      say("The terminal could not be loaded (" + error.message + ").", "failed");
    }
  );

  function start(Terminal) {
    var term = new Terminal({
      cols: COLS,
      rows: ROWS,
      fontFamily: FONT,
      fontSize: 16,
      lineHeight: 1,
      letterSpacing: 0,
      fontWeight: "normal",
      fontWeightBold: "normal",
      drawBoldTextInBrightColors: true,
      cursorBlink: false,
      scrollback: 0,
      theme: PC,
    });
    term.open(screen);
    page.term = term;
    // What came and what the page drew (up to a megabyte), for its tests.
    page.received = 0;
    page.lastReceived = 0;
    page.written = "";
    // The rows as text, for the page's own tests and for a reader.
    page.rows = function () {
      var buffer = term._core.buffer;
      var rows = [];
      for (var y = 0; y < ROWS; ++y)
        rows.push(buffer.translateBufferLineToString(buffer.ydisp + y, false));
      return rows;
    };

    fit(term);
    window.addEventListener("resize", function () {
      fit(term);
    });

    var scheme = location.protocol === "https:" ? "wss://" : "ws://";
    var socket = new WebSocket(scheme + location.host + "/websockify", ["binary"]);
    socket.binaryType = "arraybuffer";
    var telnet = new TelnetFilter(function (bytes) {
      if (socket.readyState === WebSocket.OPEN) socket.send(bytes);
    });
    var decoder = new TextDecoder("utf-8");
    var encoder = new TextEncoder();

    socket.onopen = function () {
      socket.send(telnet.start());
      say("Connected. Touch the screen for the keyboard.", "connected");
      term.focus();
    };
    socket.onmessage = function (event) {
      var text = decoder.decode(telnet.receive(new Uint8Array(event.data)), { stream: true });
      page.received += event.data.byteLength;
      page.lastReceived = performance.now();
      if (text) {
        term.write(text);
        if (page.written.length < 1 << 20) page.written += text;
      }
    };
    socket.onclose = function () {
      say("The call has ended. Reload the page to play again.", "ended");
    };
    socket.onerror = function () {
      say("The game could not be reached.", "failed");
    };

    function send(text) {
      if (socket.readyState === WebSocket.OPEN) socket.send(telnet.send(encoder.encode(text)));
    }
    term.on("data", send);

    // A touch on the screen focuses xterm's text field: the phone's keyboard.
    screen.addEventListener("click", function () {
      term.focus();
    });
    // The keys a phone's keyboard lacks; pressing one keeps the focus (and
    // the keyboard) where it is.
    Array.prototype.forEach.call(document.querySelectorAll("#keys button"), function (button) {
      button.addEventListener("mousedown", function (event) {
        event.preventDefault();
      });
      button.addEventListener("click", function () {
        if (button.dataset.key) send(button.dataset.key);
        term.focus();
      });
    });
  }

  // The font size whose 80 columns and 25 rows fit the window, the row of
  // keys and the status line below them.
  function fit(term) {
    var measure = term._core.renderer.dimensions;
    var size = term.getOption("fontSize");
    if (!measure.canvasWidth || !measure.canvasHeight) return;
    var below = document.getElementById("keys").offsetHeight + status.offsetHeight + 24;
    var byWidth = (size * document.documentElement.clientWidth) / measure.canvasWidth;
    var byHeight = (size * Math.max(window.innerHeight - below, 100)) / measure.canvasHeight;
    var next = Math.max(4, Math.floor(Math.min(byWidth, byHeight) * 4) / 4);
    if (next !== size) term.setOption("fontSize", next);
  }
})();
