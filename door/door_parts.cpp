// The door's parts put together, the drop file written back, and
// everything put back at the end.
#include "door/door_parts.h"

#include "door/drop_file_formats.h"
#include "drivers/local_screen.h"

namespace door {

DoorParts::DoorParts(platform::Clock& clock)
    : clock(clock),
      log(clock),
      screen(std::make_unique<drivers::LocalScreen>()),
      output(*screen, session),
      link(clock, session, *screen, output, ending),
      writer(clock, session, *screen, output, ending, link),
      time(clock, session),
      texts(clock, session, writer, time, ending),
      sysop(clock, session, *screen, ending, options, {texts, writer, link}),
      close(
          clock, session, ending, {texts, writer, output, link, log}, [this] { WriteDropFile(); },
          [this] { RestoreEverything(); }),
      input(clock, session, *screen, ending, {texts, writer, link, time, sysop, close}),
      prompts(clock, input) {
  link.OnTerminalClosed([this] {
    log.Log("the local terminal hung up: the sysop's view is gone, the call goes on");
  });
}

DoorParts::~DoorParts() {
  RestoreEverything();
}

void DoorParts::RestoreEverything() {
  link.Restore();
  log.Release();
  log.FlushDeferred();
}

// A drop file that has gone or cannot be read any more is left alone: the
// write-back needs its old contents. Neither that nor a failed write is told
// to the caller; the sysop sees one line on the local screen.
void DoorParts::WriteDropFile() {
  // A call without a drop file has none to write back.
  if (options.way_in != WayIn::kDropFile) return;
  const DropFileFormat* format = FindDropFileFormat(session.BbsType);
  if (!format || !format->write) return;
  // The BBS's file keeps the node it gave, whatever NODE=n told the door.
  const float node = session.NodeNumber;
  if (options.node > 0) session.NodeNumber = session.DropFileNode;
  const bool written = format->write(session, time.MinutesLeft());
  session.NodeNumber = node;
  if (written) return;
  std::string message = "Could not update ( " + session.DropFilePath + " )!";
  writer.SetLocalColor(12, 0);
  writer.PrintLocal(message, 1);
  // Without a local view the sysop also reads it in the BBS's log, as the
  // start-up failures; the caller has left by now.
  log.Error(message);
}

}  // namespace door
