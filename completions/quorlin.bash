# bash completion for quorlin: the commands, each command's options, the
# values of --eol, folders after -d, files elsewhere.

_quorlin() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  # "--eol=c" reaches a completion as the words "--eol", "=" and "c".
  if [[ $cur == = ]]; then
    cur=
  elif [[ $prev == = && $COMP_CWORD -ge 2 ]]; then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
  fi

  local command= i options_ended=
  for ((i = 1; i < COMP_CWORD; i++)); do
    if [[ -z $command ]]; then
      case ${COMP_WORDS[i]} in encode | decode) command=${COMP_WORDS[i]} ;; esac
    elif [[ ${COMP_WORDS[i]} == -- ]]; then
      options_ended=1
    fi
  done

  COMPREPLY=()
  if [[ -z $command ]]; then
    mapfile -t COMPREPLY < <(compgen -W 'encode decode --help -h --version' -- "$cur")
    return
  fi
  if [[ -z $options_ended ]]; then
    case $prev in
      -o | --output)
        compopt -o filenames
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        return
        ;;
      -d | --directory)
        compopt -o filenames
        mapfile -t COMPREPLY < <(compgen -d -- "$cur")
        return
        ;;
      --eol)
        mapfile -t COMPREPLY < <(compgen -W 'lf crlf cr' -- "$cur")
        return
        ;;
      -n | --name | -s | --size)
        return
        ;;
    esac
    if [[ $cur == -* ]]; then
      local options
      case $command in
        encode) options='-o --output -n --name -s --size --eol -m --base64 -q --quiet -h --help' ;;
        decode) options='-o --output -d --directory -f --force -q --quiet -h --help' ;;
      esac
      mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
      return
    fi
  fi
  compopt -o filenames
  mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}

complete -F _quorlin quorlin
