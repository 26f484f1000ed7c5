# The N key of the wadshell demo extracts this script from the archive and
# runs it with the line you typed.
name="$*"
[ -n "$name" ] || name="whoever you are"
printf '\n   Hello, %s!\n\n' "$name"
printf '   This greeting comes from hello.sh, a script that the N key extracted\n'
printf '   from the archive (ExtractFile) and ran with your line (RunWithInput).\n\n'
printf '   Enter goes on. '
read answer
