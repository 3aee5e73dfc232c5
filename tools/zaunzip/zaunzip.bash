# bash completion for zaunzip                              -*- shell-script -*-
#
# Completes the commands, each command's options as `zaunzip --help` lists
# them, a folder after -d, a character set after -O, the archive (or - for
# standard input), and the names of the archive's items as masks.

_zaunzip_options() {
  local shared="-C -O -x"
  case $1 in
    list) echo "--json --names $shared" ;;
    test) echo "-P $shared -q --threads" ;;
    extract) echo "-d -P $shared -n -o -u -f -j -q --threads" ;;
    cat) echo "-P $shared" ;;
  esac
}

_zaunzip() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()
  if ((COMP_CWORD == 1)); then
    mapfile -t COMPREPLY < <(compgen -W "list test extract cat --help --version" -- "$cur")
    return
  fi
  local command=${COMP_WORDS[1]}
  case $prev in
    -d)
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      return
      ;;
    -O)
      mapfile -t COMPREPLY < <(compgen -W "CP437 CP850 CP852 CP866 CP932 CP936 CP949 CP950
        CP1250 CP1251 CP1252 CP1253 KOI8-R KOI8-U GBK SHIFT_JIS UTF-8" -- "$cur")
      return
      ;;
    -P | -p | -x | --threads) return ;;
  esac
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$(_zaunzip_options "$command")" -- "$cur")
    return
  fi
  # The first operand is the archive; the ones after it are masks.
  local archive="" i word
  for ((i = 2; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    case $word in
      -d | -P | -p | -x | -O | --threads) ((i++)) ;;
      -*) ;;
      *)
        archive=$word
        break
        ;;
    esac
  done
  compopt -o filenames 2>/dev/null
  local name
  if [[ -z $archive ]]; then
    # Standard input, archives, self-extractors, volumes and slices;
    # folders to look in.
    [[ -z $cur ]] && COMPREPLY+=("-")
    while IFS= read -r name; do
      case $name in
        *.zip | *.ZIP | *.exe | *.EXE | *.[zZ][0-9][0-9] | *.[0-9][0-9][0-9])
          COMPREPLY+=("$name")
          ;;
        *) [[ -d $name ]] && COMPREPLY+=("$name") ;;
      esac
    done < <(compgen -f -- "$cur")
    return
  fi
  # Standard input is the archive's only once: no names to offer.
  [[ $archive == - ]] && return
  while IFS= read -r name; do
    [[ $name == "$cur"* ]] && COMPREPLY+=("$name")
  done < <(zaunzip list --names -- "${archive/#\~/$HOME}" 2>/dev/null)
}

complete -F _zaunzip zaunzip
