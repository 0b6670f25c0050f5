# Reads each PowerShell file named on the command line as PowerShell does on
# Windows, where alone it runs: PowerShell's own parser, and every C# type it
# adds (Add-Type -TypeDefinition with a literal text) compiled, as Add-Type
# compiles it. Only the calls into Windows' DLLs wait for Windows. Prints
# every error with its place; ends with 1 if there is any.
$failed = $false
foreach ($file in $args) {
  $tokens = $null
  $errors = $null
  $tree = [System.Management.Automation.Language.Parser]::ParseFile($file, [ref]$tokens, [ref]$errors)
  foreach ($e in $errors) {
    Write-Output "${file}:$($e.Extent.StartLineNumber):$($e.Extent.StartColumnNumber): $($e.Message)"
    $failed = $true
  }
  if ($errors.Count) { continue }
  $addTypes = $tree.FindAll({
      param($node)
      $node -is [System.Management.Automation.Language.CommandAst] -and $node.GetCommandName() -eq 'Add-Type'
    }, $true)
  foreach ($command in $addTypes) {
    $elements = $command.CommandElements
    for ($i = 1; $i -lt $elements.Count - 1; $i++) {
      $parameter = $elements[$i]
      $value = $elements[$i + 1]
      if ($parameter -isnot [System.Management.Automation.Language.CommandParameterAst] -or
          $parameter.ParameterName -ne 'TypeDefinition' -or
          $value -isnot [System.Management.Automation.Language.StringConstantExpressionAst]) { continue }
      try {
        Add-Type -TypeDefinition $value.Value -ErrorAction Stop
      } catch {
        Write-Output "${file}:$($value.Extent.StartLineNumber): the C# it adds does not compile: $($_.Exception.Message)"
        $failed = $true
      }
    }
  }
}
if ($failed) { exit 1 }
Write-Output "read: $($args.Count) file(s)"
