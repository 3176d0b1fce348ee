#!/bin/sh
# Cardix under Mystic: the script a Mystic menu command starts. Mystic (on
# Linux) gives the door the caller on standard I/O and writes the drop file
# in the node's temporary directory; the menu command hands this script
# that directory and the node number.
#
# The menu command, in Mystic's menu editor:
#   Command   D3   (Exec DOOR32 program: Mystic writes door32.sys)
#   Data      /opt/bbs/doors/cardix/mystic-cardix.sh %P %N
# %P is the node's temporary directory (ending in a slash), %N the node.
#
# One configuration serves every node: DROP= names the node's door32.sys
# (Mystic writes the name in lower case), NODE= the node. The door runs in
# its own directory, where all nodes share CARDIX.DAT.
cd /opt/bbs/doors/cardix || exit 1
exec /usr/games/cardix cardix.cfg "DROP=${1}door32.sys" "NODE=$2"
