# The N key of the wadshell demo extracts this script from the archive and
# runs it with the line you typed.
name="$*"
[ -n "$name" ] || name="whoever you are"
# Each line steps over the menu's frame (ESC [3C moves three columns right)
# instead of writing blanks over it.
indent=$(printf '\033[3C')
printf '\n%sHello, %s!\n\n' "$indent" "$name"
printf '%sThis greeting comes from hello.sh, a script that the N key extracted\n' "$indent"
printf '%sfrom the archive (ExtractFile) and ran with your line (RunWithInput).\n\n' "$indent"
printf '%sEnter goes on. ' "$indent"
read answer
