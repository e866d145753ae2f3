# fish completion for vornix-cli: commands, each command's options, --color's
# values, folders for scan ROOT and clean PATH, the window's commands for
# invoke, the IDs of the history's cleans for restore and purge.

# The words after the program's name that are not options (nor an option's
# value), up to the cursor: the command, then its arguments.
function __vornix_cli_positionals
    set -l words (commandline -opc)
    set -e words[1]
    set -l options_end 0
    set -l skip 0
    for word in $words
        if test $skip -eq 1
            set skip 0
        else if test $options_end -eq 1
            echo $word
        else if test "$word" = --
            set options_end 1
        else if contains -- $word --targets --older-than --min-size
            set skip 1
        else if not string match -q -- '-*' $word
            echo $word
        end
    end
end

# True when the command is $argv[1] and it has $argv[2] arguments so far
# (any number when $argv[2] is not given).
function __vornix_cli_at -a command nargs
    set -l seen (__vornix_cli_positionals)
    test "$seen[1]" = "$command"; or return 1
    set -q nargs[1]; or return 0
    test (count $seen) -eq (math $nargs + 1)
end

function __vornix_cli_no_command
    test (count (__vornix_cli_positionals)) -eq 0
end

# The IDs of the cleans in the history, newest first.
function __vornix_cli_ids
    vornix-cli history --json 2>/dev/null | string match -ar '"id":"[^"]*"' | string sub -s 7 -e -1
end

complete -c vornix-cli -f

# Before the command.
complete -c vornix-cli -n __vornix_cli_no_command -a scan -d 'Find regenerable folders below a folder'
complete -c vornix-cli -n __vornix_cli_no_command -a clean -d 'Move folders to the Trash or delete them'
complete -c vornix-cli -n __vornix_cli_no_command -a targets -d 'Print the folder names a scan looks for'
complete -c vornix-cli -n __vornix_cli_no_command -a history -d 'Show the cleans done so far'
complete -c vornix-cli -n __vornix_cli_no_command -a restore -d "Put a clean's folders back from the Trash"
complete -c vornix-cli -n __vornix_cli_no_command -a purge -d "Delete a clean's folders from the Trash for good"
complete -c vornix-cli -n __vornix_cli_no_command -a invoke -d 'Run a window command with JSON arguments'
complete -c vornix-cli -n __vornix_cli_no_command -a help -d 'Print the usage of a command'
complete -c vornix-cli -n __vornix_cli_no_command -l version -d 'Print the version'
complete -c vornix-cli -s h -l help -d 'Print the usage'

# scan ROOT
complete -c vornix-cli -n '__vornix_cli_at scan 0' -a '(__fish_complete_directories)'
complete -c vornix-cli -n '__vornix_cli_at scan' -l targets -x -d 'Folder names to look for, comma-separated' \
    -a '(__fish_complete_list , "vornix-cli targets")'
complete -c vornix-cli -n '__vornix_cli_at scan' -l older-than -x -d 'Only projects untouched for DAYS days'
complete -c vornix-cli -n '__vornix_cli_at scan' -l min-size -x -d 'Only folders of at least SIZE (500M, 2G)'
complete -c vornix-cli -n '__vornix_cli_at scan' -l apparent-size -d 'Show lengths instead of space on the disk'

# clean PATH...
complete -c vornix-cli -n '__vornix_cli_at clean' -a '(__fish_complete_directories)'
complete -c vornix-cli -n '__vornix_cli_at clean' -l permanent -d 'Delete for good instead of to the Trash'
complete -c vornix-cli -n '__vornix_cli_at clean' -l yes -d 'Do not ask'
complete -c vornix-cli -n '__vornix_cli_at clean' -l force -d 'Also paths git tracks or not named as a target'
complete -c vornix-cli -n '__vornix_cli_at clean' -l dry-run -d 'Show what would go; touch nothing'

# history, restore [ID] [PATH...], purge ID [PATH...]
complete -c vornix-cli -n '__vornix_cli_at restore 0; and not __fish_seen_argument -l last' -a '(__vornix_cli_ids)' -d 'Clean'
complete -c vornix-cli -n '__vornix_cli_at purge 0' -a '(__vornix_cli_ids)' -d 'Clean'
complete -c vornix-cli -n '__vornix_cli_at restore' -l last -d 'The latest clean'
complete -c vornix-cli -n '__vornix_cli_at purge' -l yes -d 'Do not ask'

# Shared by scan, clean and the history's commands.
for command in scan clean history restore purge
    complete -c vornix-cli -n "__vornix_cli_at $command" -l json -d 'Print the report as JSON'
    complete -c vornix-cli -n "__vornix_cli_at $command" -l color -x -a 'auto always never' -d 'When to colour the output'
end

# invoke COMMAND [ARGS_JSON]
complete -c vornix-cli -n '__vornix_cli_at invoke 0' -a 'scan delete_dirs default_targets reveal cancel history restore purge'
complete -c vornix-cli -n '__vornix_cli_at invoke' -l events -d 'Write each progress event as a JSON line'

# help [COMMAND]
complete -c vornix-cli -n '__vornix_cli_at help 0' -a 'scan clean targets history restore purge invoke'
