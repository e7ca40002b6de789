// The design system's public face: screens import from here.
import './tokens.css';
import './base.css';
import './components.css';

export { Badge, type Tone } from './Badge';
export { Button, type ButtonVariant } from './Button';
export { Card } from './Card';
export { Dialog } from './Dialog';
export { ICON_NAMES, Icon, isIconName, type IconName } from './icons';
export { ProgressBar } from './ProgressBar';
export { SearchField } from './SearchField';
export { Spinner } from './Spinner';
export { Toaster } from './Toast';
export { toast, toasts, type ToastGroup, type ToastTone } from './toastQueue';
export { Waiting } from './Waiting';
export { formatNumber, formatSize, NBSP, percentText, plural, pluralForm, type PluralForms } from './format';
