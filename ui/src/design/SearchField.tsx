import { Icon } from './icons';

interface SearchFieldProps {
  // Read out for the field; sighted users have the icon and the placeholder.
  label: string;
  placeholder: string;
  value: string;
  onInput: (value: string) => void;
  // Sets the field's width on a screen (flex-basis, max-width).
  class?: string;
  'data-testid'?: string;
}

export function SearchField({ label, placeholder, value, onInput, class: className, 'data-testid': testId }: SearchFieldProps) {
  return (
    <label class={className ? `search-field ${className}` : 'search-field'}>
      <span class="visually-hidden">{label}</span>
      <Icon name="search" size={18} />
      <input
        type="search"
        data-testid={testId}
        placeholder={placeholder}
        value={value}
        onInput={(event) => onInput(event.currentTarget.value)}
      />
    </label>
  );
}
