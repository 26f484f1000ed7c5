# A tour of the demo, for wadpack play:
#   wadpack play --gif tour.gif ZOK_P1.WAD tour.tape
# One step a line: a key, "type TEXT" or "wait" with a time. Lines that
# begin with # are comments.

# The sound card's interrupt, then any key leaves the blinking title.
5
wait 1500ms
Enter
wait 1s

# The manual in the text viewer: a page down, three lines, its end, back.
V
wait 1s
PgDn
wait 500ms
Down
Down
Down
wait 500ms
End
wait 1s
Esc
wait 500ms

# The picture, then the colour chart (its last line blinks).
P
wait 2s
Space
wait 500ms
C
wait 2500ms
Enter
wait 500ms

# The gift: Enter answers the question yes.
X
wait 1s
Enter
wait 1500ms
Enter
wait 500ms

# The three seconds' pause: the Esc typed during it waits for its end.
W
Esc
wait 2s
