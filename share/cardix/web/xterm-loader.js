// Loads xterm.js 3.8 from Debian's node-xterm: its CommonJS modules under
// xterm/lib/ (the page's directory links xterm to /usr/share/nodejs/xterm).
// Debian 12's libjs-xterm ships xterm.css but its browser bundle is an
// empty wrapper that needs a CommonJS loader, so the page is that loader:
// it fetches public/Terminal.js and every module it requires (all of them
// relative, nothing outside the package), then runs them in order of need.
(function (global) {
  "use strict";

  var REQUIRE = /\brequire\("(\.{1,2}\/[^"]+)"\)/g;

  function resolve(from, name) {
    var parts = from.split("/");
    parts.pop(); // the requiring module's own file name
    name.split("/").forEach(function (part) {
      if (part === "..") parts.pop();
      else if (part !== ".") parts.push(part);
    });
    var path = parts.join("/");
    return /\.js$/.test(path) ? path : path + ".js";
  }

  // Resolves to xterm's Terminal class; `base` is the package's URL.
  global.loadXterm = function (base) {
    var main = "lib/public/Terminal.js";
    // Every module fetched once; done when none is on its way (the modules
    // require each other in circles, so no module waits for its own needs).
    var sources = {};
    var fetched = new Promise(function (done, fail) {
      var waiting = 0;
      function fetchModule(path) {
        if (path in sources) return;
        sources[path] = null;
        ++waiting;
        fetch(base + path)
          .then(function (response) {
            if (!response.ok) throw new Error(base + path + ": " + response.status);
            return response.text();
          })
          .then(function (text) {
            sources[path] = text;
            for (var m; (m = REQUIRE.exec(text)) !== null; ) fetchModule(resolve(path, m[1]));
            if (--waiting === 0) done();
          })
          .catch(fail);
      }
      fetchModule(main);
    });

    var modules = {};
    function load(path) {
      if (modules[path]) return modules[path].exports;
      var module = (modules[path] = { exports: {} });
      var run = new Function(
        "require",
        "module",
        "exports",
        sources[path] + "\n//# sourceURL=" + base + path
      );
      run(
        function (name) {
          return load(resolve(path, name));
        },
        module,
        module.exports
      );
      return module.exports;
    }

    return fetched.then(function () {
      return load(main).Terminal;
    });
  };
})(window);
