# A tour of the demo, for wadpack play:
#   wadpack play --gif tour.gif ZOK_P1.WAD tour.tape
# One step a line: a key (Down 3 presses it three times), "type TEXT",
# "wait" with a time, or what the screen must show ("expect ..."); "## Title"
# begins a section, a marker in a recording. Other lines that begin with #
# are comments.

## The start
# The sound card's interrupt, then any key leaves the blinking title.
expect row 2 "  Sound Card IRQ (usually 5 or 7):"
5
wait 1500ms
expect "Press any key to begin"
Enter
wait 1s
expect row 2 "║  wadshell demo"

## The manual
# The text viewer: a page down, three lines one by one, its end, back.
set key-delay 300ms
V
wait until "THE WADSHELL DEMO MANUAL"
wait 700ms
PgDn
wait 500ms
Down 3
wait 500ms
End
expect "MAKING YOUR OWN ARCHIVE"
wait 1s
Esc
wait 500ms

## The picture and the colour chart
# The chart's last line blinks.
P
wait 2s
Space
wait 500ms
C
expect "Any key goes on."
wait 2500ms
Enter
wait 500ms

## The gift
# Enter answers the question yes.
X
expect "Extract GIFT.TXT into this folder? (Y/n)"
wait 1s
Enter
expect "Done: GIFT.TXT is in this folder."
wait 1500ms
Enter
wait 500ms

## The end
# The three seconds' pause: the Esc typed during it waits for its end.
set key-delay 0ms
W
Esc
wait 2s
expect "Thank you for trying the wadshell demo."
