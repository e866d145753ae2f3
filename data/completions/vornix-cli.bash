# bash completion for vornix-cli                             -*- shell-script -*-
# Commands, each command's options, --color's values, folders for scan ROOT
# and clean PATH, the window's commands for invoke, the IDs of the history's
# cleans for restore and purge. Uses the bash-completion
# package's helpers when they are loaded and plain COMP_WORDS otherwise.

_vornix_cli() {
  local cur prev words cword split=''
  if declare -F _init_completion >/dev/null; then
    _init_completion -s || return
  else
    # bash splits "--color=never" into "--color" "=" "never"; join them back
    # into one word, as _init_completion -s does, so both paths see the same.
    words=()
    local i
    for ((i = 0; i < ${#COMP_WORDS[@]}; i++)); do
      local w=${COMP_WORDS[i]} n=${#words[@]}
      if ((i > 0)) && { [[ $w == = ]] || [[ ${COMP_WORDS[i - 1]} == = ]]; } &&
        [[ ${words[n - 1]} == --* ]]; then
        words[n - 1]+=$w
      else
        words+=("$w")
      fi
      ((i == COMP_CWORD)) && cword=$((${#words[@]} - 1))
    done
    cur=${words[cword]}
    prev=${words[cword - 1]}
    if [[ $cur == --*=* ]]; then
      prev=${cur%%=*}
      cur=${cur#*=}
      split=true
    fi
  fi

  local commands='scan clean targets history restore purge invoke help'
  local window_commands='scan delete_dirs default_targets reveal cancel history restore purge'

  # The command is the first word after the program's name that is not an
  # option; args are the words that follow it (before the one being completed).
  local command='' i
  local -a args=()
  local options_end=''
  for ((i = 1; i < cword; i++)); do
    if [[ -z $command ]]; then
      [[ ${words[i]} == -* ]] || command=${words[i]}
    elif [[ -z $options_end && ${words[i]} == -- ]]; then
      options_end=true
    elif [[ -n $options_end || ${words[i]} != -* ]]; then
      # An option's value is no argument of the command.
      case ${words[i - 1]} in
        --targets | --older-than | --min-size) ;;
        *) args+=("${words[i]}") ;;
      esac
    fi
  done

  # Values of options.
  case $prev in
    --color)
      [[ -n $split ]] && mapfile -t COMPREPLY < <(compgen -W 'auto always never' -- "$cur")
      return
      ;;
    --targets)
      # A comma-separated list: complete the name after the last comma.
      local done_part='' names
      [[ $cur == *,* ]] && done_part=${cur%,*},
      names=$("$1" targets 2>/dev/null) || return
      mapfile -t COMPREPLY < <(compgen -P "$done_part" -W "$names" -- "${cur##*,}")
      [[ ${#COMPREPLY[@]} -eq 1 ]] && compopt -o nospace
      return
      ;;
    --older-than | --min-size)
      return # a number: nothing to offer
      ;;
  esac

  local options=''
  case $command in
    '')
      if [[ $cur == -* ]]; then
        options='--help --version'
      else
        mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur")
        return
      fi
      ;;
    scan) options='--targets --older-than --min-size --apparent-size --json --color= --help' ;;
    clean) options='--permanent --yes --force --dry-run --json --color= --help --' ;;
    targets) options='--help' ;;
    history) options='--json --color= --help' ;;
    restore | purge)
      if [[ $command == restore ]]; then
        options='--last --json --color= --help --'
      else
        options='--yes --json --color= --help --'
      fi
      # The ID comes first: those of the history's cleans, newest first.
      if [[ $cur != -* && ${#args[@]} -eq 0 && ! " ${words[*]} " =~ " --last " ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$("$1" history --json 2>/dev/null |
          grep -o '"id":"[^"]*"' | cut -d'"' -f4)" -- "$cur")
        return
      fi
      ;;
    invoke)
      options='--events --help'
      if [[ $cur != -* && ${#args[@]} -eq 0 ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$window_commands" -- "$cur")
        return
      fi
      ;;
    help)
      if [[ ${#args[@]} -eq 0 ]]; then
        mapfile -t COMPREPLY < <(compgen -W 'scan clean targets history restore purge invoke' -- "$cur")
      fi
      return
      ;;
    *) return ;;
  esac

  if [[ $cur == -* && -z $options_end ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace
    return
  fi

  # Folders: scan's ROOT (one) and clean's PATHs.
  if [[ $command == clean || ($command == scan && ${#args[@]} -eq 0) ]]; then
    if declare -F _filedir >/dev/null; then
      _filedir -d
    else
      compopt -o filenames
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
    fi
  fi
} &&
  complete -F _vornix_cli vornix-cli

# ex: filetype=sh
